/*
 * Queues scan codes by arrival time and, when asked, moves those that are due into the port's data
 * byte.
 */
#include "machine/keyboard.h"

namespace machine {

void Keyboard::schedule(Cycles at, std::uint8_t code) {
    if (!events_.empty() && at < events_.back().at) at = events_.back().at;
    events_.push_back({at, code});
}

void Keyboard::deliver_due(Cycles now) {
    // Of several codes due at once, only the last stays readable.
    while (!events_.empty() && events_.front().at <= now) {
        data_ = events_.front().code;
        events_.pop_front();
    }
}

}  // namespace machine
