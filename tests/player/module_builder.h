// Test fixture: a module laid out as the player expects it, written cell by cell, and
// installed the way the start-up code does it (image in place, settings in PlayerState).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "data/module.h"
#include "data/module_format.h"
#include "player/player.h"

namespace player_test {

struct Cell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

// Record byte b (21 to 32) of every test instrument holds 0x80 + b, so a chip write
// shows which byte it came from.
inline constexpr std::uint8_t record_value(unsigned byte) {
    return static_cast<std::uint8_t>(0x80 + byte);
}

class ModuleBuilder {
public:
    ModuleBuilder() : image_(data::kPositionSpace, 0) {}

    ModuleBuilder& channels(std::uint8_t count) {
        channel_count_ = count;
        return *this;
    }
    ModuleBuilder& last_order(std::uint8_t pos) {
        last_order_ = pos;
        return *this;
    }
    ModuleBuilder& restart_order(std::uint8_t pos) {
        restart_order_ = pos;
        return *this;
    }
    ModuleBuilder& start_order(std::uint8_t pos) {
        order_pos_ = pos;
        return *this;
    }
    ModuleBuilder& divisor(std::uint16_t value) {
        divisor_ = value;
        return *this;
    }
    ModuleBuilder& no_write_delay(std::uint8_t value) {
        no_write_delay_ = value;
        return *this;
    }
    // As if an earlier effect B had set it: player_start leaves the speed alone.
    ModuleBuilder& speed(std::uint8_t ticks) {
        speed_ = ticks;
        return *this;
    }

    ModuleBuilder& orders(std::initializer_list<std::uint8_t> patterns) {
        std::copy(patterns.begin(), patterns.end(), image_.begin() + kOrderList);
        return *this;
    }
    ModuleBuilder& order(std::uint8_t pos, std::uint8_t pattern) {
        image_[kOrderList + pos] = pattern;
        return *this;
    }

    // Instrument n (1-based) with its kind byte and the test register bytes.
    ModuleBuilder& instrument(std::uint8_t n, std::uint8_t kind = 2) {
        const std::size_t at = data::kRecordsAt + data::kRecordSize * (n - 1u);
        image_[at + data::kRecordKind] = kind;
        for (unsigned b = 21; b <= 32; ++b) image_[at + b] = record_value(b);
        return *this;
    }

    ModuleBuilder& cell(std::uint8_t pattern, std::uint8_t row, std::uint8_t k, Cell c) {
        const std::size_t at = cell_position(pattern, row, k);
        for (unsigned i = 0; i < 4; ++i) {
            const std::uint8_t bytes[] = {c.note, c.instrument, c.effect, c.param};
            image_[(at + i) % data::kPositionSpace] = bytes[i];
        }
        return *this;
    }

    // Where the player finds the cell, with the 16-bit wraps the player makes.
    std::uint16_t cell_position(std::uint8_t pattern, std::uint8_t row, std::uint8_t k) const {
        const auto slot = static_cast<std::uint8_t>(pattern * channel_count_);
        return static_cast<std::uint16_t>(pattern_data() + slot * 256 + 4 * channel_count_ * row +
                                          4 * k);
    }
    std::uint16_t pattern_data() const {
        return static_cast<std::uint16_t>(data::kRecordsAt + data::kRecordSize * kRecordCount);
    }

    void install() const {
        std::copy(image_.begin(), image_.end(), data::module_image.begin());
        player::reset_state();
        auto& s = player::state;
        s.channel_count = channel_count_;
        s.last_order = last_order_;
        s.restart_order = restart_order_;
        s.timer_divisor = divisor_;
        s.pattern_data = pattern_data();
        s.order_list = kOrderList;
        s.order_pos = order_pos_;
        s.no_write_delay = no_write_delay_;
        s.speed = speed_;
    }

private:
    static constexpr std::uint16_t kOrderList = data::kOrderListAt;
    static constexpr std::uint16_t kRecordCount = 7;  // as many as the embedded module has

    std::vector<std::uint8_t> image_;
    std::uint8_t channel_count_ = 4;
    std::uint8_t last_order_ = 10;
    std::uint8_t restart_order_ = 0;
    std::uint8_t order_pos_ = 0;
    std::uint16_t divisor_ = 0x428F;
    std::uint8_t no_write_delay_ = 0;
    std::uint8_t speed_ = 4;
};

}  // namespace player_test
