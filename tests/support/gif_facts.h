/*
 * Runs the gifdump program and turns its printed lines into values a test can compare.
 * ReadGifFacts dispatches on the first word of each line, while GifPixel passes on a single
 * answer. Both go through RunCommand, so a failed run reaches them as empty text and leaves the
 * facts at their defaults.
 */
#pragma once
// What the independent GIF reader (gifdump) says about a file.
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel::test {

struct GifFrameFacts {
  int delay = 0;
  int left = 0, top = 0, width = 0, height = 0;
};

struct GifFacts {
  bool decoded = false;
  int width = 0, height = 0;
  std::string loop;  // "none" or the NETSCAPE loop count
  std::string comment;
  std::vector<GifFrameFacts> frames;
};

inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), int(buffer.size()), pipe)) out += buffer.data();
    // A non-zero exit discards whatever was printed, so partial output is never parsed.
    if (pclose(pipe) != 0) return {};
  }
  return out;
}

inline GifFacts ReadGifFacts(const std::string& gifdump, const std::string& path) {
  GifFacts facts;
  std::istringstream lines(RunCommand(gifdump + " '" + path + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "screen") {
      words >> facts.width >> facts.height;
      // gifdump prints this line only after decoding the whole file, so its presence marks
      // success.
      facts.decoded = true;
    } else if (key == "loop") {
      words >> facts.loop;
    } else if (key == "comment") {
      // Cuts off the 8 characters of "comment " and keeps the spaces inside the text, which >>
      // would split at.
      facts.comment = line.size() > 8 ? line.substr(8) : "";
    } else if (key == "frame") {
      GifFrameFacts frame;
      std::string index, word;
      // In "frame 0 delay 10 rect 0 0 64 48", word swallows the labels "delay" and "rect".
      words >> index >> word >> frame.delay >> word >> frame.left >> frame.top >> frame.width >> frame.height;
      facts.frames.push_back(frame);
    }
  }
  return facts;
}

// RGB of displayed frame `index` at (x, y), as "R G B".
inline std::string GifPixel(const std::string& gifdump, const std::string& path, int index, int x, int y) {
  std::string out = RunCommand(gifdump + " '" + path + "' --pixel " + std::to_string(index) + " " +
                               std::to_string(x) + " " + std::to_string(y));
  while (!out.empty() && (out.back() == '\n')) out.pop_back();
  return out;
}

}  // namespace ostrel::test
