/*
 * Starts a run with fresh data: the module, then the message.
 */
#include "data/data.h"

namespace data {

void reset_state() {
    load_module_image();
    load_message_text();
}

}  // namespace data
