/*
 * Defines the player's shared state and resets it; speed returns to 4, not 0.
 */
#include "player/player.h"

namespace player {

PlayerState state;
std::array<ChannelState, kChipChannels> channels;

void player_start() {}
void player_stop() {}
void player_tick() {}

void reset_state() {
    state = PlayerState{};
    channels = {};
}

}  // namespace player
