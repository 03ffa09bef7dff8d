#include "testing/reference_reader.h"

#include "log_line.h"

namespace {

const int END = -1;

// The log as a text-mode stream: a CR directly before a LF is dropped, and
// a Ctrl-Z as the very last byte ends the input.
class TextStream {
 public:
  explicit TextStream(const std::string &bytes) : bytes_(bytes) {}

  int get() {
    if (pos_ < bytes_.size() && bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() &&
        bytes_[pos_ + 1] == '\n')
      pos_++;
    if (pos_ >= bytes_.size() || (pos_ == bytes_.size() - 1 && bytes_[pos_] == 0x1A))
      return END;
    return static_cast<unsigned char>(bytes_[pos_++]);
  }

 private:
  const std::string &bytes_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<ReferenceLine> reference_read(const std::string &log, FirstPieceOnly first_piece_only) {
  std::vector<ReferenceLine> lines;
  TextStream stream(log);
  std::string line;
  bool later_piece = false;    // the line being read continues a run
  bool unread_pieces = false;  // its run is read as its first piece alone
  for (;;) {
    int c = stream.get();
    if (c == '\n' || line.size() == LONGEST_LINE) {
      const std::string text = line.substr(0, line.find('\0'));
      if (!later_piece)
        unread_pieces = c != '\n' && first_piece_only != nullptr && first_piece_only(text);
      if (!later_piece || !unread_pieces)
        lines.push_back({text, later_piece});
      // A run goes on after a line that its length ended, unless the
      // character dropped after it was the line feed.
      later_piece = c != '\n';
      line.clear();
    } else if (c != END) {
      line += static_cast<char>(c);
    }
    if (c == END)
      return lines;
  }
}

std::vector<std::string> reference_lines(const std::string &log, FirstPieceOnly first_piece_only) {
  std::vector<std::string> texts;
  for (const ReferenceLine &line : reference_read(log, first_piece_only))
    texts.push_back(line.text);
  return texts;
}
