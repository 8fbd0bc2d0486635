// Where an animation's encoded bytes live: an append-only GIF stream in a
// file (the named recovery file, else an unnamed temporary one), with memory
// taking over when the file cannot be written.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::gif {

using Bytes = std::vector<std::uint8_t>;

// A file opened for reading and writing that the store takes over, with its
// name (so that it can be removed once the animation is saved) and a way to
// push its data to the disk. All may be empty.
struct StoreFile {
  std::FILE* file = nullptr;
  std::string path;  // UTF-8
  std::function<bool(std::FILE*)> sync;
};

// Thread-safe: one thread appends while another reads back.
class EncodedStore {
 public:
  EncodedStore() = default;
  ~EncodedStore();
  EncodedStore(const EncodedStore&) = delete;
  EncodedStore& operator=(const EncodedStore&) = delete;

  // Takes `file` over; without a file, an unnamed temporary file is made.
  void Open(StoreFile file);
  // Pushes everything to the disk and closes the file; a named file stays
  // unless it holds nothing.
  void Close();

  // Appends and flushes; a thread of the store's own pushes the file to the
  // disk about a second after the first bytes that are not there yet (a sync
  // per frame would cost a disk round-trip each). Never loses bytes: when
  // the file cannot take them, they and everything after stay in memory.
  void Append(const Bytes& bytes);
  // Writes `bytes` over bytes held already, at `offset` (a delay that grew
  // after its frame was written). Bytes beyond those held are ignored.
  void Overwrite(std::uint64_t offset, const Bytes& bytes);
  // Pushes what is written to the disk now.
  void Sync();
  // Bytes held so far.
  std::uint64_t size() const;
  std::uint64_t memory_bytes() const;
  // Gives bytes [from, to) to `sink` in pieces; false when they cannot be
  // read back or the sink fails.
  bool CopyTo(std::uint64_t from, std::uint64_t to, const std::function<bool(const Bytes&)>& sink) const;

  // The data has been saved elsewhere: the file's name goes now when the
  // system lets an open file be removed, else when the file is closed. The
  // data stays readable until then.
  void Unname();
  const std::string& path() const { return path_; }

 private:
  void CloseLocked(std::unique_lock<std::mutex>& lock);
  void SyncLoop();

  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::function<bool(std::FILE*)> sync_;
  bool remove_on_close_ = false;
  std::uint64_t file_size_ = 0;  // bytes in the file
  Bytes memory_;                 // bytes after those, when the file failed
  bool file_failed_ = false;
  bool dirty_ = false;  // written since the last sync
  std::chrono::steady_clock::time_point dirty_since_{};
  bool stop_syncing_ = false;
  std::condition_variable sync_wake_;
  std::thread syncer_;
};

}  // namespace ostrel::gif
