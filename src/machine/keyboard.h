// The keyboard controller's output port as a polling program sees it: port 0x60 holds
// the last scan code received (set 1: a press sends the key's code, a release the code
// with bit 7 set). Key sources schedule codes at clock times; nothing but a read of the
// port can tell when a code arrived, so codes are taken in only when the port is read.
#pragma once

#include <cstdint>
#include <deque>

#include "machine/clock.h"

namespace machine {

class Keyboard {
public:
    // Codes must be scheduled in time order; one scheduled in the past arrives at once.
    void schedule(Cycles at, std::uint8_t code);
    void deliver_due(Cycles now);

    std::uint8_t data() const { return data_; }
    // When the next code arrives; never (the largest time) when none is waiting.
    Cycles next_arrival() const { return events_.empty() ? ~Cycles{0} : events_.front().at; }

private:
    struct Event {
        Cycles at;
        std::uint8_t code;
    };
    std::deque<Event> events_;
    std::uint8_t data_ = 0;
};

}  // namespace machine
