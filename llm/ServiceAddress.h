#pragma once

#include <juce_core/juce_core.h>

/** Where a service address really points: its scheme, host and port, read strictly.

    Decisions about an address (is this the built-in service? may a key travel there?) are taken
    on these parts, never on substrings of the text: "https://ai.example.invalid.evil.test/" names
    another host than "https://ai.example.invalid/". An address that is unusual in any way (user
    info with several "@", backslashes, spaces, a non-numeric port...) is not valid, and callers
    then treat it as an unknown public host.

    Plain value type; any thread.
*/
struct ServiceAddress
{
    bool isValid = false;
    juce::String scheme;   // lower case, e.g. "https"
    juce::String host;     // lower case; an IPv6 host without its brackets
    int port = 0;          // the explicit port, else the scheme's default (80, 443), else 0

    static ServiceAddress parse (const juce::String& url);

    /** Same scheme, host and port: the same service, whatever the paths. */
    bool isSameServiceAs (const ServiceAddress& other) const;

    /** This computer or a private network: localhost, 127/8, 10/8, 172.16/12, 192.168/16,
        169.254/16, ::1, fc00::/7, fe80::/10 (also IPv4-mapped). Host names other than
        "localhost" never count, whatever they resolve to. */
    bool isLoopbackOrPrivateHost() const;

    /** A host under the reserved top-level name "invalid" (RFC 2606), the placeholder of an
        address that was never set: it can never answer. */
    bool isReservedPlaceholder() const;

    /** Whether a key may be sent to this address: over https to any host, over plain http only
        to a loopback or private-network host, otherwise never. */
    bool mayCarryKey() const;
};

/** The text given when a key would travel in the clear to `url`; nothing is sent then. */
juce::String describeRefusedKeyAddress (const juce::String& url);

/** True when `endpoint` names the built-in service, whose address is `builtInServiceAddress`:
    same scheme, host and port after parsing both. */
bool isBuiltInServiceAddress (const juce::String& endpoint, const juce::String& builtInServiceAddress);
