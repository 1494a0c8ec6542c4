/*
 * Splits a service address into scheme, host and port, and answers from those parts whether two
 * addresses name the same service and whether a key may travel there. ServiceAddress::parse gives
 * up at the first irregular part and sets isValid only at its end; the member queries answer false
 * for an address that isn't valid. Private hosts are recognised from the written address by the
 * IPv4 and IPv6 readers, without any name lookup. The two free functions at the end parse their
 * arguments anew and keep nothing.
 */
#include "llm/ServiceAddress.h"

#include <array>
#include <optional>

namespace
{
    bool isAsciiLetter (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool isAsciiDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    // Anything else makes the address invalid, including "%" and letters outside ASCII, so an
    // escaped or international host name must be given in its plain ASCII form.
    bool isHostNameChar (juce::juce_wchar c)
    {
        return isAsciiLetter (c) || isAsciiDigit (c) || c == '.' || c == '-' || c == '_';
    }

    // Only the plain dotted form: curl also reads "127.1", "0x7f.0.0.1" and octal "010.0.0.1",
    // which must not pass for the private addresses they resemble.
    std::optional<std::array<int, 4>> parseIPv4 (const juce::String& text)
    {
        juce::StringArray parts;
        parts.addTokens (text, ".", {});
        if (parts.size() != 4)
            return std::nullopt;

        std::array<int, 4> bytes {};
        for (int i = 0; i < 4; ++i)
        {
            const auto& part = parts[i];
            // The limit of three digits keeps getIntValue far from overflow; an empty part comes
            // from two dots in a row.
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789"))
                return std::nullopt;
            // A lone "0" is fine, but "010" is refused, since some readers take it as octal 8 and
            // others as 10.
            if (part.length() > 1 && part[0] == '0')
                return std::nullopt;
            bytes[(size_t) i] = part.getIntValue();
            if (bytes[(size_t) i] > 255)
                return std::nullopt;
        }
        return bytes;
    }

    bool isPrivateIPv4 (const std::array<int, 4>& b)
    {
        return b[0] == 127
               || b[0] == 10
               || (b[0] == 172 && b[1] >= 16 && b[1] <= 31)
               || (b[0] == 192 && b[1] == 168)
               || (b[0] == 169 && b[1] == 254);
    }

    // Eight 16-bit groups, "::" expanded; an IPv4 tail fills the last two groups.
    std::optional<std::array<int, 8>> parseIPv6 (const juce::String& text)
    {
        // Checked first so that the tokens given to getHexValue32 below hold hex digits only. It
        // also refuses a zone suffix such as "%eth0".
        if (text.isEmpty() || ! text.containsOnly ("0123456789abcdefABCDEF:."))
            return std::nullopt;

        // Appends the groups of one side of "::", or of the whole text when there is no gap. An
        // empty side is allowed: "::1" has nothing before the gap.
        auto parseGroups = [] (const juce::String& part, std::vector<int>& groups) -> bool {
            if (part.isEmpty())
                return true;
            juce::StringArray tokens;
            tokens.addTokens (part, ":", {});
            for (int i = 0; i < tokens.size(); ++i)
            {
                const auto& token = tokens[i];
                if (token.contains ("."))
                {
                    auto v4 = parseIPv4 (token);
                    if (! v4 || i != tokens.size() - 1)
                        return false;
                    groups.push_back (((*v4)[0] << 8) | (*v4)[1]);
                    groups.push_back (((*v4)[2] << 8) | (*v4)[3]);
                    continue;
                }
                if (token.isEmpty() || token.length() > 4)
                    return false;
                groups.push_back (token.getHexValue32());
            }
            return true;
        };

        std::vector<int> head, tail;
        const auto gap = text.indexOf ("::");
        if (gap >= 0)
        {
            // Searching from gap + 1 finds a second "::" further on and also the overlapping one
            // in ":::".
            if (text.indexOf (gap + 1, "::") >= 0)
                return std::nullopt;
            if (! parseGroups (text.substring (0, gap), head) || ! parseGroups (text.substring (gap + 2), tail))
                return std::nullopt;
            // "::" has to stand for at least one zero group, so at most seven may be written out.
            if (head.size() + tail.size() > 7)
                return std::nullopt;
        }
        else
        {
            if (! parseGroups (text, head) || head.size() != 8)
                return std::nullopt;
        }

        // Groups start at zero, the head fills from the front and the tail from the back. For
        // "fe80::1" that sets group 0 to 0xfe80 and group 7 to 1, and the six between stay zero.
        std::array<int, 8> groups {};
        for (size_t i = 0; i < head.size(); ++i)
            groups[i] = head[i];
        for (size_t i = 0; i < tail.size(); ++i)
            groups[8 - tail.size() + i] = tail[i];
        return groups;
    }

    bool isPrivateIPv6 (const std::array<int, 8>& g)
    {
        const bool loopback = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0
                              && g[4] == 0 && g[5] == 0 && g[6] == 0 && g[7] == 1;
        // The masks keep the prefix bits only, seven here and ten on the next line: 0xfd12 &
        // 0xfe00 is 0xfc00, so it matches; 0xfec0 & 0xffc0 stays 0xfec0 and isn't link-local.
        const bool uniqueLocal = (g[0] & 0xfe00) == 0xfc00;
        const bool linkLocal = (g[0] & 0xffc0) == 0xfe80;
        const bool v4Mapped = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xffff;
        if (v4Mapped)
            return isPrivateIPv4 ({ g[6] >> 8, g[6] & 0xff, g[7] >> 8, g[7] & 0xff });
        return loopback || uniqueLocal || linkLocal;
    }

    // Expects the scheme in lower case. 0 means no known default, which parse leaves in place for
    // other schemes without an explicit port.
    int defaultPortFor (const juce::String& scheme)
    {
        if (scheme == "http")
            return 80;
        if (scheme == "https")
            return 443;
        return 0;
    }
}

//==============================================================================
ServiceAddress ServiceAddress::parse (const juce::String& url)
{
    ServiceAddress result;

    const auto schemeEnd = url.indexOf ("://");
    // Covers both a missing "://" (-1) and an empty scheme (0).
    if (schemeEnd <= 0)
        return result;
    const auto scheme = url.substring (0, schemeEnd);
    if (! isAsciiLetter (scheme[0]) || ! scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-"))
        return result;

    const auto rest = url.substring (schemeEnd + 3);
    // The authority ends at the earliest of the three characters, so an "@" or ":" in the path,
    // query or fragment can't influence the host.
    auto authorityEnd = rest.length();
    for (auto stop : { '/', '?', '#' })
        if (auto i = rest.indexOfChar (stop); i >= 0)
            authorityEnd = juce::jmin (authorityEnd, i);
    auto authority = rest.substring (0, authorityEnd);

    // Refuses spaces, control characters, non-ASCII characters and backslashes. Some address
    // readers treat a backslash as a slash and would see a different host than this one.
    for (auto c : authority)
        if (c <= ' ' || c >= 0x7f || c == '\\')
            return result;

    const auto at = authority.indexOfChar ('@');
    if (at >= 0)
    {
        if (authority.indexOfChar (at + 1, '@') >= 0)
            return result;
        authority = authority.substring (at + 1);
    }

    juce::String host, portText;
    // IPv6 hosts need brackets because their own colons would otherwise read as the start of a
    // port.
    if (authority.startsWithChar ('['))
    {
        const auto close = authority.indexOfChar (']');
        if (close < 0)
            return result;
        host = authority.substring (1, close);
        if (! parseIPv6 (host))
            return result;
        const auto after = authority.substring (close + 1);
        if (after.isNotEmpty())
        {
            if (! after.startsWithChar (':'))
                return result;
            portText = after.substring (1);
        }
    }
    else
    {
        // Splits at the first colon. Any further colon lands in portText and fails the digit check
        // below.
        const auto colon = authority.indexOfChar (':');
        host = colon >= 0 ? authority.substring (0, colon) : authority;
        portText = colon >= 0 ? authority.substring (colon + 1) : juce::String();
        for (auto c : host)
            if (! isHostNameChar (c))
                return result;
    }

    if (host.isEmpty())
        return result;

    // Scheme and host are filled in before the port is checked, so a result refused for its port
    // still carries them; callers must look at isValid first.
    result.scheme = scheme.toLowerCase();
    result.host = host.toLowerCase();
    result.port = defaultPortFor (result.scheme);

    if (portText.isNotEmpty())
    {
        if (portText.length() > 5 || ! portText.containsOnly ("0123456789"))
            return result;
        const auto port = portText.getIntValue();
        if (port <= 0 || port > 65535)
            return result;
        result.port = port;
    }

    result.isValid = true;
    return result;
}

bool ServiceAddress::isSameServiceAs (const ServiceAddress& other) const
{
    return isValid && other.isValid && scheme == other.scheme && host == other.host && port == other.port;
}

bool ServiceAddress::isLoopbackOrPrivateHost() const
{
    if (! isValid)
        return false;
    if (host == "localhost")
        return true;
    if (auto v4 = parseIPv4 (host))
        return isPrivateIPv4 (*v4);
    if (auto v6 = parseIPv6 (host); v6 && host.contains (":"))
        return isPrivateIPv6 (*v6);
    return false;
}

bool ServiceAddress::isReservedPlaceholder() const
{
    // The dot in ".invalid" makes it match whole labels: "a.invalid" counts, "notinvalid" doesn't.
    return isValid && (host == "invalid" || host.endsWith (".invalid"));
}

bool ServiceAddress::mayCarryKey() const
{
    if (! isValid)
        return false;
    if (scheme == "https")
        return true;
    // Schemes other than http and https end here as false, even for a local host.
    return scheme == "http" && isLoopbackOrPrivateHost();
}

// Only words the refusal; the decision itself is mayCarryKey's.
juce::String describeRefusedKeyAddress (const juce::String& url)
{
    // The host only: a full address may carry a key in its query.
    const auto address = ServiceAddress::parse (url);
    if (! address.isValid)
        return "Refusing to send the API key: the service address is not a valid https:// address.";
    return "Refusing to send the API key unencrypted to " + address.host
           + ". Use an https:// address (plain http:// is allowed only for this computer and private networks).";
}

// False as soon as either text doesn't parse, so an odd address is never taken for the built-in
// service.
bool isBuiltInServiceAddress (const juce::String& endpoint, const juce::String& builtInServiceAddress)
{
    return ServiceAddress::parse (endpoint).isSameServiceAs (ServiceAddress::parse (builtInServiceAddress));
}
