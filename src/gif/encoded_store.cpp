/*
 * Holds one growing byte stream in two parts: the first file_size_ bytes in the file and the rest
 * in memory_, so stream offset x past the file is memory_[x - file_size_]. Open settles which file
 * is used and starts the sync thread when there is a way to sync; Append, Overwrite and CopyTo
 * then address the stream by offset. mutex_ also covers the file position, which reads and writes
 * share. Open has to come before Append, and CloseLocked resets the state so that the store can be
 * opened again.
 */
#include "gif/encoded_store.h"

#include "gif/file_offset.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ostrel::gif {
namespace {

constexpr auto kSyncInterval = std::chrono::seconds(1);
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

std::filesystem::path FromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

// The sync thread has to be joined before its std::thread member is destroyed, or the program
// terminates.
EncodedStore::~EncodedStore() { Close(); }

void EncodedStore::Open(StoreFile file) {
  std::unique_lock lock(mutex_);
  CloseLocked(lock);
  file_ = file.file;
  path_ = std::move(file.path);
  sync_ = std::move(file.sync);
  if (file_ == nullptr) {
    // The name goes when there is no file: if it stayed, CloseLocked could remove a file the store
    // never held.
    path_.clear();
    sync_ = nullptr;
    file_ = std::tmpfile();
  }
  // No file at all: everything is kept in memory.
  file_failed_ = file_ == nullptr;
  if (sync_) {
    stop_syncing_ = false;
    syncer_ = std::thread([this] { SyncLoop(); });
  }
}

void EncodedStore::Close() {
  std::unique_lock lock(mutex_);
  CloseLocked(lock);
}

void EncodedStore::SyncLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    sync_wake_.wait(lock, [this] { return stop_syncing_ || dirty_; });
    if (stop_syncing_) return;
    // Bytes that come meanwhile ride along with this sync.
    sync_wake_.wait_until(lock, dirty_since_ + kSyncInterval, [this] { return stop_syncing_; });
    // No sync on the way out: CloseLocked does the last one after joining.
    if (stop_syncing_) return;
    // Sync may have cleared dirty_ during the wait. The call runs under mutex_, so the file cannot
    // be closed meanwhile.
    if (dirty_ && file_ != nullptr) sync_(file_);
    dirty_ = false;
  }
}

void EncodedStore::CloseLocked(std::unique_lock<std::mutex>& lock) {
  if (syncer_.joinable()) {
    stop_syncing_ = true;
    sync_wake_.notify_all();
    // SyncLoop needs mutex_ to wake and see stop_syncing_, so joining with it held would deadlock.
    lock.unlock();
    syncer_.join();
    lock.lock();
  }
  if (file_ != nullptr) {
    if (dirty_ && sync_) sync_(file_);
    std::fclose(file_);
  }
  // A file that never got a frame holds nothing worth keeping.
  const bool empty = file_size_ == 0 && memory_.empty();
  if ((remove_on_close_ || empty) && !path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(FromUtf8(path_), ignored);
  }
  file_ = nullptr;
  path_.clear();
  sync_ = nullptr;
  remove_on_close_ = false;
  file_size_ = 0;
  Bytes().swap(memory_);
  file_failed_ = false;
  dirty_ = false;
}

void EncodedStore::Append(const Bytes& bytes) {
  if (bytes.empty()) return;
  std::lock_guard lock(mutex_);
  if (!file_failed_) {
    // A failed write may leave part of the bytes in the file; they lie past
    // file_size_ and are never read.
    if (SeekFile(file_, file_size_) && std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() &&
        std::fflush(file_) == 0) {
      file_size_ += bytes.size();
      if (!dirty_) {
        dirty_ = true;
        dirty_since_ = std::chrono::steady_clock::now();
        sync_wake_.notify_all();
      }
      return;
    }
    // Stays set until the store is closed, as writing to the file again would put later bytes
    // before those in memory_. With 1000 bytes in the file and a failed append of 50, memory_[0]
    // is offset 1000.
    file_failed_ = true;
  }
  memory_.insert(memory_.end(), bytes.begin(), bytes.end());
}

void EncodedStore::Overwrite(std::uint64_t offset, const Bytes& bytes) {
  std::lock_guard lock(mutex_);
  // Byte by byte, as the range may cross from file to memory: with file_size_ 100, two bytes at
  // offset 99 go to the file and to memory_[0].
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint64_t at = offset + i;
    if (at >= file_size_ + memory_.size()) return;
    if (at >= file_size_) {
      memory_[static_cast<std::size_t>(at - file_size_)] = bytes[i];
    } else if (!file_failed_) {
      // Appending seeks to the end again. A failed write leaves the old
      // byte; the file stays a valid recording with a shorter delay.
      if (!SeekFile(file_, at) || std::fwrite(&bytes[i], 1, 1, file_) != 1 || std::fflush(file_) != 0) continue;
      if (!dirty_) {
        dirty_ = true;
        dirty_since_ = std::chrono::steady_clock::now();
        sync_wake_.notify_all();
      }
    }
  }
}

void EncodedStore::Sync() {
  std::lock_guard lock(mutex_);
  if (file_ != nullptr && dirty_ && sync_) sync_(file_);
  dirty_ = false;
}

std::uint64_t EncodedStore::size() const {
  std::lock_guard lock(mutex_);
  return file_size_ + memory_.size();
}

std::uint64_t EncodedStore::memory_bytes() const {
  std::lock_guard lock(mutex_);
  return memory_.size();
}

bool EncodedStore::CopyTo(std::uint64_t from, std::uint64_t to,
                          const std::function<bool(const Bytes&)>& sink) const {
  Bytes chunk;
  while (from < to) {
    {
      // Held for one piece at a time, so the sink runs unlocked and appends can get in between.
      std::lock_guard lock(mutex_);
      if (to > file_size_ + memory_.size()) return false;
      if (from < file_size_) {
        // A piece from the file stops at file_size_; the next round goes on in memory_.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, std::min(to, file_size_) - from));
        chunk.resize(n);
        if (!SeekFile(file_, from) || std::fread(chunk.data(), 1, n, file_) != n) return false;
      } else {
        const std::size_t at = static_cast<std::size_t>(from - file_size_);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, to - from));
        chunk.assign(memory_.begin() + static_cast<std::ptrdiff_t>(at),
                     memory_.begin() + static_cast<std::ptrdiff_t>(at + n));
      }
    }
    if (!sink(chunk)) return false;
    from += chunk.size();
  }
  return true;
}

void EncodedStore::Unname() {
  std::lock_guard lock(mutex_);
  if (path_.empty() || remove_on_close_) return;
  std::error_code ec;
  std::filesystem::remove(FromUtf8(path_), ec);
  if (ec) {
    remove_on_close_ = true;
  } else {
    // With no name left, closing removes nothing, even if another file has taken that name since.
    path_.clear();
  }
}

}  // namespace ostrel::gif
