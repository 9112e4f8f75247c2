#pragma once
// The product's outside addresses, in one place. Nothing at run time can change them.
#include <cstdint>
#include <string_view>

namespace qm::shell {

inline constexpr std::string_view website_url = "https://quillmere.app/";
inline constexpr std::string_view community_invite_url = "https://quillmere.app/discord";
inline constexpr std::string_view feedback_url = "https://quillmere.app/feedback";

// Kind 1 is the community invitation; every other kind the feedback channel.
constexpr std::string_view support_link_url(int32_t kind)
{
    return kind == 1 ? community_invite_url : feedback_url;
}

} // namespace qm::shell
