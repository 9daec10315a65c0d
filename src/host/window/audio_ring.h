// The one hand-over between threads: the front end pushes the chip's samples, SDL's audio
// callback pops them. One producer and one consumer, each owning one index, so neither
// ever waits for the other; a full ring takes no more, an empty one gives nothing.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

class AudioRing {
public:
    // `capacity` is rounded up to a power of two.
    explicit AudioRing(std::size_t capacity)
        : buffer_(round_up(capacity)), mask_(buffer_.size() - 1) {}

    // Producer side. Returns how many samples fitted.
    std::size_t push(std::span<const std::int16_t> samples) {
        const std::size_t write = write_.load(std::memory_order_relaxed);
        const std::size_t read = read_.load(std::memory_order_acquire);
        const std::size_t count = std::min(samples.size(), buffer_.size() - (write - read));
        for (std::size_t i = 0; i < count; ++i) buffer_[(write + i) & mask_] = samples[i];
        write_.store(write + count, std::memory_order_release);
        return count;
    }

    // Consumer side. Returns how many samples were there to take.
    std::size_t pop(std::span<std::int16_t> out) {
        const std::size_t read = read_.load(std::memory_order_relaxed);
        const std::size_t write = write_.load(std::memory_order_acquire);
        const std::size_t count = std::min(out.size(), write - read);
        for (std::size_t i = 0; i < count; ++i) out[i] = buffer_[(read + i) & mask_];
        read_.store(read + count, std::memory_order_release);
        return count;
    }

    // Either side: a count that was true at some moment during the call.
    std::size_t size() const {
        return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
    }
    std::size_t capacity() const { return buffer_.size(); }

private:
    static std::size_t round_up(std::size_t n) {
        std::size_t c = 1;
        while (c < n) c <<= 1;
        return c;
    }

    std::vector<std::int16_t> buffer_;
    std::size_t mask_;
    // Counts of samples ever written and read; they only grow, and their difference is the
    // fill even across the wrap of size_t.
    std::atomic<std::size_t> write_{0};
    std::atomic<std::size_t> read_{0};
};

}  // namespace host
