/*
 * Reads CSV text as a stream and turns each data row into a set of step inputs. The constructor
 * consumes the header and records in columns_ which input each field position sets. After that,
 * next() gets a line from nextLine(), starts from the defaults and tries the quick scan, falling
 * back to the slower reader that takes blanks and words the errors. Lines are views into the
 * shared buffer, so one stays valid only until the next call of nextLine().
 */
#include "host/csv_input.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "host/fields.h"
#include "host/run_error.h"

namespace tovlex::run {

namespace {

// The buffer starts small and grows, up to twice the longest line, only as
// long lines need it.
constexpr std::size_t kFirstBufferSize = std::size_t{1} << 16;
// An unfinished line is refused once it passes kMaxLine + 1 bytes, so a buffer of this size is
// never full when more must be read.
constexpr std::size_t kLargestBufferSize = 2 * CsvReader::kMaxLine;
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

// The field of `line` that starts at `from`: up to the next comma or the end.
std::string_view fieldAt(std::string_view line, std::size_t from) {
  // `from` may equal the line's length, which gives the empty field after a trailing comma; beyond
  // that, substr would throw.
  const auto at = line.find(',', from);
  return line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
}

// Plain new[] leaves the bytes unset, where make_unique would zero them first.
std::unique_ptr<char[]> newBuffer(std::size_t size) {
  return allocating("the input line buffer", size, [=] { return std::unique_ptr<char[]>(new char[size]); });
}

}  // namespace

// Both `source` and `defaults` are kept by reference and must outlive the reader.
CsvReader::CsvReader(std::string name, os::ByteSource& source, const StepInputs& defaults)
    : name_(nameText(name)),
      source_(source),
      defaults_(defaults),
      buffer_(newBuffer(kFirstBufferSize)),
      capacity_(kFirstBufferSize) {
  std::string_view header;
  for (;;) {
    if (!nextLine(header)) {
      lineNumber_ = 1;
      fail(0, "empty file, expected a header row");
    }
    // The mark goes before the empty test, so a first line holding nothing else is skipped like an
    // empty one.
    if (lineNumber_ == 1 && header.starts_with(kByteOrderMark)) header.remove_prefix(kByteOrderMark.size());
    if (!header.empty()) break;
  }
  readHeader(header);
}

void CsvReader::fail(std::size_t column, const std::string& message) const {
  std::string where = name_ + ":" + std::to_string(lineNumber_) + ":";
  if (column > 0) where += std::to_string(column) + ":";
  throw InputError(where + " " + message);
}

void CsvReader::failLineTooLong() const {
  fail(0, "line longer than " + std::to_string(kMaxLine) + " bytes");
}

bool CsvReader::nextLine(std::string_view& line) {
  // Offset of the first byte not yet searched for '\n', so a line arriving in several reads is
  // searched only once.
  std::size_t scanned = begin_;
  for (;;) {
    const char* at = static_cast<const char*>(std::memchr(buffer_.get() + scanned, '\n', end_ - scanned));
    // The last line may lack its '\n': once the source is done, the bytes left over form a line.
    if (at != nullptr || (sourceDone_ && end_ > begin_)) {
      const std::size_t stop = at != nullptr ? static_cast<std::size_t>(at - buffer_.get()) : end_;
      line = std::string_view(buffer_.get() + begin_, stop - begin_);
      begin_ = at != nullptr ? stop + 1 : end_;
      ++lineNumber_;
      if (line.ends_with('\r')) line.remove_suffix(1);
      // Checked after the '\r' is dropped, so a line of exactly kMaxLine bytes passes with either
      // line end.
      if (line.size() > kMaxLine) failLineTooLong();
      return true;
    }
    if (sourceDone_) return false;
    // Past the longest line and a "\r\n" without its '\n': too long whatever follows.
    if (end_ - begin_ > kMaxLine + 1) {
      // This line was never completed, so it is counted here for the message to name it.
      ++lineNumber_;
      failLineTooLong();
    }
    // Keep the unfinished line and read more behind it.
    scanned = end_ - begin_;
    // A full buffer means the line starts at 0 and needs more room, such as 65536 growing to
    // 131072; otherwise moving it to the front is enough.
    if (scanned == capacity_) {
      capacity_ = std::min(2 * capacity_, kLargestBufferSize);
      std::unique_ptr<char[]> larger = newBuffer(capacity_);
      std::memcpy(larger.get(), buffer_.get(), scanned);
      buffer_ = std::move(larger);
    } else if (begin_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + begin_, scanned);
    }
    begin_ = 0;
    end_ = scanned;
    // There is room for at least one byte here, which matters because a read of 0 bytes is taken
    // as the end of the input.
    const std::size_t n = source_.read(buffer_.get() + end_, capacity_ - end_);
    end_ += n;
    sourceDone_ = n == 0;
  }
}

void CsvReader::readHeader(std::string_view line) {
  std::array<bool, kColumnCount> seen = {};
  for (std::size_t from = 0;;) {
    const std::string_view field = fieldAt(line, from);
    const std::string_view name = trim(field);
    const auto* c = std::find(kColumnNames.begin(), kColumnNames.end(), name);
    if (c == kColumnNames.end()) fail(from + 1, "unknown column " + quote(name));
    const auto column = static_cast<Column>(c - kColumnNames.begin());
    // Refusing duplicates before the append also bounds columnCount_ by the number of column
    // names.
    if (seen[column]) fail(from + 1, "duplicate column " + quote(name));
    seen[column] = true;
    columns_[columnCount_++] = column;
    // For "a,b" `from` goes 0, 2, 4 and stops past length 3; for "a," it reaches 2, so the empty
    // last field is still looked up.
    from += field.size() + 1;
    if (from > line.size()) break;
  }
  // The required columns are the first ones in Column order; others may be absent and keep their
  // defaults.
  for (int c = 0; c < kRequiredColumns; ++c) {
    if (!seen[c]) fail(0, "missing column '" + std::string(kColumnNames[c]) + "'");
  }
}

void CsvReader::checkFieldCount(std::string_view line) const {
  const std::size_t found = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
  if (found == columnCount_) return;
  std::size_t column = line.size() + 1;
  if (found > columnCount_) {
    column = 1;
    // Moves to the start of the first surplus field, counted from 1: with two columns, "1,2,3"
    // gives 3, then 5.
    for (std::size_t i = 0; i < columnCount_; ++i) column = line.find(',', column - 1) + 2;
  }
  fail(column, "expected " + std::to_string(columnCount_) + " fields, found " + std::to_string(found));
}

bool CsvReader::next(StepInputs& values) {
  std::string_view line;
  do {
    if (!nextLine(line)) return false;
  } while (line.empty());
  values = defaults_;
  // A failed quick scan may have set some values already; readRow sets every header column again
  // or throws.
  if (!readPlainRow(line, values)) readRow(line, values);
  return true;
}

bool CsvReader::readPlainRow(std::string_view line, StepInputs& values) const {
  const char* at = line.data();
  const char* const end = at + line.size();
  for (std::size_t i = 0; i < columnCount_; ++i) {
    const Column c = columns_[i];
    const char* stop = at;
    if (c == kColReportMode) {
      if (at == end || (*at != '0' && *at != '1')) return false;
      values[c] = *at == '1' ? 1.0 : 0.0;
      stop = at + 1;
    } else {
      const auto parsed = std::from_chars(at, end, values[c]);
      if (parsed.ec != std::errc()) return false;
      stop = parsed.ptr;
    }
    if (i + 1 == columnCount_) return stop == end;
    if (stop == end || *stop != ',') return false;
    at = stop + 1;
  }
  return true;
}

void CsvReader::readRow(std::string_view line, StepInputs& values) const {
  std::size_t from = 0;
  for (std::size_t i = 0; i < columnCount_; ++i) {
    const std::string_view field = fieldAt(line, from);
    const Column c = columns_[i];
    const bool last = from + field.size() == line.size();
    // Line and header must end at the same field. If not, the counts differ and this throws, which
    // keeps `from` within the line.
    if (last != (i + 1 == columnCount_)) checkFieldCount(line);
    if (c == kColReportMode) {
      const std::string_view text = trim(field);
      if (text != "0" && text != "1") {
        checkFieldCount(line);
        fail(from + 1, "report_mode must be 0 or 1, found " + quote(text));
      }
      values[c] = text == "1" ? 1.0 : 0.0;
    } else if (const char* why = parseNumber(field, values[c])) {
      // A wrong field count is reported ahead of a bad value, since a stray comma often causes
      // both.
      checkFieldCount(line);
      fail(from + 1,
           std::string(why) + " " + quote(trim(field)) + " in column " + std::string(kColumnNames[c]));
    }
    from += field.size() + 1;
  }
}

}  // namespace tovlex::run
