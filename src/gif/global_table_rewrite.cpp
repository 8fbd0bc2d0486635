#include "gif/global_table_rewrite.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "gif/lzw.h"
#include "gif/lzw_decode.h"
#include "gif/lzw_reindex.h"

namespace ostrel::gif {
namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 18;

// Distinct local tables weighed when choosing; a recording whose every frame
// has a palette of its own (video) has nothing to share anyway.
constexpr std::size_t kMaxCandidates = 512;

// Below this estimate a rewrite is not worth reading the file twice.
constexpr std::int64_t kMinSavedBytes = 256;

// Reads a file through ReadAt in large pieces.
class BlockReader {
 public:
  BlockReader(std::uint64_t length, const ReadAt& read) : length_(length), read_(read) {}
  std::uint64_t at() const { return at_; }
  bool Byte(std::uint8_t& b) {
    if (pos_ == buffer_.size() && !Fill()) return false;
    b = buffer_[pos_++];
    ++at_;
    return true;
  }
  // Appends `n` bytes to `out`, or skips them when it is null.
  bool Take(std::size_t n, Bytes* out) {
    while (n > 0) {
      if (pos_ == buffer_.size() && !Fill()) return false;
      const std::size_t k = std::min(n, buffer_.size() - pos_);
      if (out != nullptr)
        out->insert(out->end(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                    buffer_.begin() + static_cast<std::ptrdiff_t>(pos_ + k));
      pos_ += k;
      at_ += k;
      n -= k;
    }
    return true;
  }
  // Data sub-blocks up to and with their terminator.
  bool SubBlocks(Bytes* out) {
    for (;;) {
      std::uint8_t n = 0;
      if (!Byte(n)) return false;
      if (out != nullptr) out->push_back(n);
      if (n == 0) return true;
      if (!Take(n, out)) return false;
    }
  }

 private:
  bool Fill() {
    if (at_ >= length_) return false;
    buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, length_ - at_)));
    if (!read_(at_, buffer_)) return false;
    pos_ = 0;
    return true;
  }

  std::uint64_t length_;
  const ReadAt& read_;
  std::uint64_t at_ = 0;
  Bytes buffer_;
  std::size_t pos_ = 0;
};

struct Header {
  std::array<std::uint8_t, 13> screen{};
  Bytes table;  // the global colour table; empty: none
};

struct ImageBlock {
  Bytes control;  // the graphic control extension before it, whole; empty: none
  std::array<std::uint8_t, 10> descriptor{};
  Bytes table;    // local colour table; empty: none
  Bytes data;     // LZW minimum code size, sub-blocks, terminator (only its first byte in a first pass)
  std::uint64_t data_size = 0;
  int transparent() const { return control.size() >= 8 && (control[3] & 1) ? control[6] : -1; }
  int width() const { return descriptor[5] | (descriptor[6] << 8); }
  int height() const { return descriptor[7] | (descriptor[8] << 8); }
};

constexpr int kControlLabel = 0xF9;

// Walks the blocks of a whole file up to the trailer: `on_extension` gets
// every extension but graphic control ones, whole; `on_image` every image
// with the graphic control extension before it. False when the file cannot
// be read to its trailer.
template <typename OnExtension, typename OnImage>
bool WalkBlocks(BlockReader& in, bool read_data, Header& header, OnExtension&& on_extension, OnImage&& on_image) {
  Bytes screen;
  if (!in.Take(13, &screen)) return false;
  std::copy(screen.begin(), screen.end(), header.screen.begin());
  if (std::string_view(reinterpret_cast<const char*>(screen.data()), 3) != "GIF") return false;
  header.table.clear();
  if (screen[10] & 0x80 && !in.Take(std::size_t{3} << ((screen[10] & 7) + 1), &header.table)) return false;
  Bytes control;
  for (;;) {
    std::uint8_t kind = 0;
    if (!in.Byte(kind)) return false;
    if (kind == 0x3B) return true;
    if (kind == 0x21) {
      Bytes extension{kind};
      std::uint8_t label = 0;
      if (!in.Byte(label)) return false;
      extension.push_back(label);
      if (!in.SubBlocks(&extension)) return false;
      if (label == kControlLabel) {
        control = std::move(extension);
      } else if (!on_extension(extension)) {
        return false;
      }
      continue;
    }
    if (kind != 0x2C) return false;
    ImageBlock image;
    image.control = std::move(control);
    control.clear();
    image.descriptor[0] = kind;
    Bytes rest;
    if (!in.Take(9, &rest)) return false;
    std::copy(rest.begin(), rest.end(), image.descriptor.begin() + 1);
    const std::uint8_t flags = image.descriptor[9];
    if (flags & 0x80 && !in.Take(std::size_t{3} << ((flags & 7) + 1), &image.table)) return false;
    const std::uint64_t data_start = in.at();
    if (!in.Take(1, &image.data) || !in.SubBlocks(read_data ? &image.data : nullptr)) return false;
    image.data_size = in.at() - data_start;
    if (!on_image(image, in.at())) return false;
  }
}

Pixel EntryColour(const Bytes& table, std::size_t i) {
  return MakePixel(table[3 * i], table[3 * i + 1], table[3 * i + 2]);
}

int TableBitsFor(std::size_t entries) {
  int bits = 1;
  while ((std::size_t{1} << bits) < entries) ++bits;
  return bits;
}

// The colours an image with this local table may show: every entry but the
// transparent one and the black padding after the last colour. (A black the
// image does show there only makes the image keep its table.)
std::vector<Pixel> LocalColours(const ImageBlock& image) {
  const int t = image.transparent();
  std::size_t end = image.table.size() / 3;
  while (end > 1 && EntryColour(image.table, end - 1) == 0) --end;
  std::vector<Pixel> colours;
  for (std::size_t i = 0; i < end; ++i)
    if (static_cast<int>(i) != t) colours.push_back(EntryColour(image.table, i));
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  return colours;
}

// The images with one local table's colours, or those drawn with the old
// global table.
struct Candidate {
  std::vector<Pixel> colours;
  std::int64_t benefit = 0;  // table bytes saved when the global table holds them all
  std::uint64_t data_bytes = 0;
  int code_size = 8;         // the largest LZW minimum code size of the images
  bool old_global = false;
  bool taken = false;
};

struct OldTable {
  std::vector<Pixel> colours;  // the entries its images may use
  std::int64_t table_bytes = 0;
  std::int64_t images = 0;     // drawn with it
  std::uint64_t data_bytes = 0;
  int code_size = 2;
};

// Where the old global table's colours go in the new one.
enum class OldPlace {
  kInFront,   // its entries where they were: its images stay as they are
  kAnywhere,  // all of them, renumbered: its images are renumbered too
  kLeft,      // not needed: its images take it along as their own
};

// How the chosen colours are put in order.
enum class Order {
  kMostSaved,           // the colours of the tables that save most first
  kFewestBitsFirst,     // the colours of the tables with the shortest codes first
};

// Greedy: the tables that save the most bytes per colour they add first,
// until the table is full; then the colours most of them need go in front
// (fewer index bits for those images). A table whose images would need so
// much wider codes that they lose more than the table is left out, and the
// choice made again without it.
GlobalTablePlan Choose(std::vector<Candidate> candidates, const OldTable& old, OldPlace place, Order order) {
  if (place != OldPlace::kLeft)
    candidates.push_back({old.colours, old.images * old.table_bytes, old.data_bytes, old.code_size, true, false});
  const bool in_front = place == OldPlace::kInFront;
  const std::unordered_set<Pixel> in_old(old.colours.begin(), old.colours.end());
  std::vector<bool> excluded(candidates.size(), false);
  // Colours by number: the greedy counts with array look-ups.
  std::unordered_map<Pixel, std::uint32_t> id_of;
  std::vector<std::vector<std::uint32_t>> ids(candidates.size());
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    for (const Pixel p : candidates[k].colours)
      ids[k].push_back(id_of.try_emplace(p, static_cast<std::uint32_t>(id_of.size())).first->second);
    std::sort(ids[k].begin(), ids[k].end());
    ids[k].erase(std::unique(ids[k].begin(), ids[k].end()), ids[k].end());
  }
  GlobalTablePlan best_plan;
  best_plan.saved_bytes = INT64_MIN;
  for (int round = 0; round < 3; ++round) {
    GlobalTablePlan plan;
    std::vector<char> chosen(id_of.size(), 0);
    std::size_t entries = 0;
    std::unordered_map<Pixel, std::int64_t> weight;
    std::unordered_map<Pixel, int> fewest_bits;  // the shortest code size of the tables holding it
    for (Candidate& c : candidates) c.taken = false;
    for (;;) {
      std::size_t best = candidates.size();
      double best_score = 0;
      std::size_t best_added = 0;
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        Candidate& c = candidates[k];
        if (c.taken || excluded[k]) continue;
        std::size_t added = 0;
        if (c.old_global && in_front) {
          // Its entries go in front as they are, duplicates and all; colours
          // chosen before that it holds need no entry of their own then.
          added = c.colours.size();
          for (const std::uint32_t id : ids[k]) added -= static_cast<std::size_t>(chosen[id]);
        } else {
          for (const std::uint32_t id : ids[k]) added += static_cast<std::size_t>(chosen[id] == 0);
        }
        if (entries + added > 256) continue;
        const double score = added == 0 ? 2.0 * static_cast<double>(c.benefit)
                                        : static_cast<double>(c.benefit) / static_cast<double>(added);
        if (score > best_score) {
          best_score = score;
          best = k;
          best_added = added;
        }
      }
      if (best == candidates.size()) break;
      Candidate& taken = candidates[best];
      taken.taken = true;
      entries += best_added;
      if (taken.old_global && in_front) plan.kept_colours = old.colours.size();
      for (const std::uint32_t id : ids[best]) chosen[id] = 1;
      for (const Pixel p : taken.colours) {
        weight[p] += taken.benefit;
        auto [it, fresh] = fewest_bits.try_emplace(p, taken.code_size);
        if (!fresh) it->second = std::min(it->second, taken.code_size);
      }
    }
    std::vector<Pixel> rest;
    for (const auto& [p, id] : id_of)
      if (chosen[id] && (plan.kept_colours == 0 || in_old.count(p) == 0)) rest.push_back(p);
    std::sort(rest.begin(), rest.end(), [&](Pixel a, Pixel b) {
      if (order == Order::kFewestBitsFirst && fewest_bits[a] != fewest_bits[b]) return fewest_bits[a] < fewest_bits[b];
      const std::int64_t wa = weight[a], wb = weight[b];
      return wa != wb ? wa > wb : a < b;
    });
    if (plan.kept_colours > 0) plan.colours = old.colours;
    plan.colours.insert(plan.colours.end(), rest.begin(), rest.end());
    if (plan.colours.empty() || plan.colours.size() > 256) break;

    std::unordered_map<Pixel, std::size_t> entry_of;
    for (std::size_t i = plan.colours.size(); i-- > 0;) entry_of[plan.colours[i]] = i;
    // As if every image drawn with the old table took it along; each table
    // the new one holds then saves its bytes.
    std::int64_t saved = -old.images * old.table_bytes;
    saved -= static_cast<std::int64_t>(3u << TableBitsFor(plan.colours.size())) - old.table_bytes;
    bool left_out = false;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const Candidate& c = candidates[k];
      if (!c.taken) continue;
      if (c.old_global && in_front) {
        saved += c.benefit;
        continue;
      }
      // Tables the old global one covers were kept by the coder's choice.
      if (plan.kept_colours > 0 &&
          std::all_of(c.colours.begin(), c.colours.end(), [&](Pixel p) { return in_old.count(p) != 0; }))
        continue;
      // Entries further back need wider codes: each code of the data
      // takes a bit more per bit of code size (a few codes more still).
      std::size_t last = 0;
      for (const Pixel p : c.colours) last = std::max(last, entry_of[p]);
      const int code_size = std::max(2, TableBitsFor(last + 2));
      const std::int64_t widening =
          static_cast<std::int64_t>(c.data_bytes) * std::max(0, code_size - c.code_size) / (c.code_size + 3);
      if (c.benefit <= widening) {
        excluded[k] = true;
        left_out = true;
        continue;
      }
      saved += c.benefit - widening;
      if (!c.old_global) plan.dropped_tables.push_back(c.colours);
    }
    std::sort(plan.dropped_tables.begin(), plan.dropped_tables.end());
    plan.saved_bytes = saved;
    if (plan.saved_bytes > best_plan.saved_bytes) best_plan = std::move(plan);
    if (!left_out) break;
  }
  return best_plan;
}

}  // namespace

GlobalTablePlan PlanGlobalTable(std::uint64_t length, const ReadAt& read, std::size_t global_colours) {
  GlobalTablePlan plan;
  BlockReader in(length, read);
  Header header;
  std::map<std::vector<Pixel>, Candidate> local_tables;
  std::int64_t old_global_images = 0;
  std::uint64_t old_data_bytes = 0;
  int old_code_size = 2;
  const bool whole = WalkBlocks(
      in, false, header, [](const Bytes&) { return true; },
      [&](const ImageBlock& image, std::uint64_t) {
        if (image.table.empty()) {
          ++old_global_images;
          old_data_bytes += image.data_size;
          old_code_size = std::max<int>(old_code_size, image.data.empty() ? 8 : image.data[0]);
          return true;
        }
        std::vector<Pixel> colours = LocalColours(image);
        auto it = local_tables.find(colours);
        if (it == local_tables.end()) {
          if (local_tables.size() >= 4 * kMaxCandidates) return true;
          it = local_tables.emplace(colours, Candidate{colours, 0, 0, 2, false, false}).first;
        }
        it->second.benefit += static_cast<std::int64_t>(image.table.size());
        it->second.data_bytes += image.data_size;
        it->second.code_size = std::max<int>(it->second.code_size, image.data.empty() ? 8 : image.data[0]);
        return true;
      });
  if (!whole || local_tables.empty() || (old_global_images > 0 && header.table.empty())) return plan;

  std::vector<Candidate> candidates;
  for (auto& [colours, candidate] : local_tables) candidates.push_back(std::move(candidate));
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.benefit > b.benefit; });
  if (candidates.size() > kMaxCandidates) candidates.resize(kMaxCandidates);
  OldTable old;
  old.table_bytes = static_cast<std::int64_t>(header.table.size());
  old.images = old_global_images;
  old.data_bytes = old_data_bytes;
  old.code_size = old_code_size;
  for (std::size_t i = 0; i < std::min(global_colours, header.table.size() / 3); ++i)
    old.colours.push_back(EntryColour(header.table, i));
  GlobalTablePlan best;
  best.saved_bytes = INT64_MIN;
  for (const OldPlace place : {OldPlace::kInFront, OldPlace::kAnywhere, OldPlace::kLeft}) {
    if (place != OldPlace::kLeft && old_global_images == 0) continue;
    for (const Order order : {Order::kMostSaved, Order::kFewestBitsFirst}) {
      GlobalTablePlan plan = Choose(candidates, old, place, order);
      if (plan.saved_bytes > best.saved_bytes) best = std::move(plan);
    }
  }
  best.worth = best.saved_bytes >= kMinSavedBytes && best.colours != old.colours;
  return best;
}

namespace {

// `image` drawn with the new global table (entry of each colour in
// `entry_of`), when it shows only colours the table holds and that is
// smaller. `kept` entries in front are the old global table's.
bool DrawWithGlobal(ImageBlock& image, const std::unordered_map<Pixel, std::uint8_t>& entry_of, std::size_t kept,
                    std::size_t table_entries) {
  const std::size_t n = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height());
  thread_local std::vector<std::uint8_t> indices;
  if (n == 0 || !DecodeLzwImageData(image.data, n, indices)) return false;
  const int t = image.transparent();
  std::array<bool, 256> used{};
  for (const std::uint8_t i : indices) used[i] = true;
  std::array<std::uint8_t, 256> to_new{};
  std::array<bool, 256> shown{};
  bool beyond_kept = false;
  for (std::size_t e = 0; e < 256; ++e) {
    if (!used[e] || static_cast<int>(e) == t) continue;
    if (3 * e + 2 >= image.table.size()) return false;
    const auto it = entry_of.find(EntryColour(image.table, e));
    if (it == entry_of.end()) return false;
    to_new[e] = it->second;
    shown[it->second] = true;
    beyond_kept = beyond_kept || it->second >= kept;
  }
  // Drawn in the old global table's colours only, the image was coded
  // with its own table by choice.
  if (kept > 0 && !beyond_kept) return false;
  int new_t = -1;
  if (t >= 0) {
    new_t = static_cast<int>(std::find(shown.begin(), shown.end(), false) - shown.begin());
    if (new_t >= static_cast<int>(table_entries)) return false;
    to_new[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(new_t);
  }
  std::uint8_t top = 0;
  for (std::size_t e = 0; e < 256; ++e)
    if (used[e]) top = std::max(top, to_new[e]);
  thread_local Bytes coded;
  const int old_code_size = image.data[0];
  if (top < (1u << old_code_size)) {
    // The same codes with the new entries' numbers: the data keeps its
    // size, and the table's bytes are saved.
    if (!ReindexLzwImageData(image.data, to_new, coded)) return false;
  } else {
    for (std::uint8_t& i : indices) i = to_new[i];
    const int min_code_size = std::max(2, TableBitsFor(std::size_t{top} + 1));
    coded.clear();
    bool filled = false;
    const std::size_t limit = image.table.size() + image.data.size() - 1;
    if (!AppendLzwImageDataWithin(limit, indices, min_code_size, coded, {}, LzwClear::kAtOnce, filled)) return false;
    if (filled) {
      thread_local Bytes kept_table;
      kept_table.clear();
      if (AppendLzwImageDataWithin(coded.size() - 1, indices, min_code_size, kept_table, {}, LzwClear::kAdaptive,
                                   filled))
        coded.swap(kept_table);
    }
  }
  image.data.assign(coded.begin(), coded.end());
  image.table.clear();
  image.descriptor[9] &= static_cast<std::uint8_t>(~0xA7);  // no local table, not sorted
  if (new_t >= 0) image.control[6] = static_cast<std::uint8_t>(new_t);
  return true;
}

}  // namespace

bool RewriteWithGlobalTable(const GlobalTablePlan& plan, std::uint64_t length, const ReadAt& read,
                            const ByteSink& sink, const std::function<void(std::uint64_t)>& progress) {
  BlockReader in(length, read);
  Header header;
  Bytes out;
  bool header_written = false;
  const int bits = TableBitsFor(plan.colours.size());
  const std::size_t table_entries = std::size_t{1} << bits;
  std::unordered_map<Pixel, std::uint8_t> entry_of;
  for (std::size_t i = plan.colours.size(); i-- > 0;) entry_of[plan.colours[i]] = static_cast<std::uint8_t>(i);
  const auto start = [&] {
    if (header_written) return;
    header_written = true;
    std::array<std::uint8_t, 13> screen = header.screen;
    screen[10] = static_cast<std::uint8_t>((screen[10] & 0x70) | 0x80 | (bits - 1));
    out.insert(out.end(), screen.begin(), screen.end());
    for (std::size_t i = 0; i < table_entries; ++i) {
      const Pixel p = i < plan.colours.size() ? plan.colours[i] : 0;
      out.push_back(static_cast<std::uint8_t>(RedOf(p)));
      out.push_back(static_cast<std::uint8_t>(GreenOf(p)));
      out.push_back(static_cast<std::uint8_t>(BlueOf(p)));
    }
  };
  const auto flush = [&](bool always) {
    if (!always && out.size() < kReadChunk) return true;
    const bool ok = sink(out);
    out.clear();
    return ok;
  };
  const bool whole = WalkBlocks(
      in, true, header,
      [&](const Bytes& extension) {
        start();
        out.insert(out.end(), extension.begin(), extension.end());
        return flush(false);
      },
      [&](ImageBlock& image, std::uint64_t at) {
        start();
        if (image.table.empty()) {
          if (plan.kept_colours == 0) {
            // Drawn with the old global table: in the new one when it holds
            // the colours, else with the old one as its own.
            image.table = header.table;
            image.descriptor[9] = static_cast<std::uint8_t>((image.descriptor[9] & 0x40) | 0x80 |
                                                            (TableBitsFor(header.table.size() / 3) - 1));
            DrawWithGlobal(image, entry_of, 0, table_entries);
          }
        } else if (std::binary_search(plan.dropped_tables.begin(), plan.dropped_tables.end(), LocalColours(image))) {
          DrawWithGlobal(image, entry_of, plan.kept_colours, table_entries);
        }
        out.insert(out.end(), image.control.begin(), image.control.end());
        out.insert(out.end(), image.descriptor.begin(), image.descriptor.end());
        out.insert(out.end(), image.table.begin(), image.table.end());
        out.insert(out.end(), image.data.begin(), image.data.end());
        if (progress) progress(at);
        return flush(false);
      });
  if (!whole) return false;
  start();
  out.push_back(0x3B);
  return flush(true);
}

}  // namespace ostrel::gif
