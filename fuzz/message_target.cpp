// Any bytes as a message: the checks --message makes on a user's text, and the reader of
// the program's own message source. Each result is either text or errors, never both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/message_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const data::StoredMessage stored = data::store_message(text);
    if (!stored.errors.empty() && !stored.bytes.empty()) std::abort();
    if (stored.errors.empty()) static_cast<void>(data::plain_message(stored.bytes));
    const data::MessageSource source = data::read_message_source(text);
    if (!source.errors.empty() && !source.plain.empty()) std::abort();
    return 0;
}
