// Streaming reader of the input CSV: one pass over a fixed buffer, one row
// at a time, so memory does not grow with the input.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/os.h"
#include "host/step_inputs.h"

namespace tovlex::run {

class CsvReader {
 public:
  // Longest line the reader takes, its line end not counted.
  static constexpr std::size_t kMaxLine = std::size_t{1} << 20;

  // Reads and checks the header row; `name`, escaped and cut as nameText()
  // does, prefixes every message. Every failure is an InputError naming the
  // file, line and column; no memory for the line buffer is OutOfMemory.
  CsvReader(std::string name, os::ByteSource& source, const StepInputs& defaults);

  // The next data row over the defaults; false at the end of the input.
  // Empty lines (nothing, or a lone '\r'), before the header as after it,
  // are skipped and counted.
  bool next(StepInputs& values);

 private:
  // `column` 0 names the whole line.
  [[noreturn]] void fail(std::size_t column, const std::string& message) const;
  [[noreturn]] void failLineTooLong() const;
  // The next line without its line end, or false at the end of the input.
  bool nextLine(std::string_view& line);
  void readHeader(std::string_view line);
  // Fails unless `line` has as many fields as the header.
  void checkFieldCount(std::string_view line) const;
  // A row of bare numbers and flags, the common case, in one scan; false
  // where it holds anything else (spaces, a bad field), which readRow then
  // reads or reports.
  bool readPlainRow(std::string_view line, StepInputs& values) const;
  void readRow(std::string_view line, StepInputs& values) const;

  std::string name_;  // as messages show it
  os::ByteSource& source_;
  const StepInputs& defaults_;
  std::array<Column, kColumnCount> columns_{};
  std::size_t columnCount_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;  // start of the unread bytes in buffer_
  std::size_t end_ = 0;    // end of the bytes read into buffer_
  bool sourceDone_ = false;
  std::int64_t lineNumber_ = 0;
};

}  // namespace tovlex::run
