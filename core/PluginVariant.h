#pragma once

/** Which build of a plug-in a processor is: the two builds of each plug-in share one code base
    and differ only in this value, handed to the processor by the plug-in target. */
enum class PluginVariant
{
    effect,
    instrument
};

/** The version every plug-in of the suite reports to the host. */
inline constexpr const char* melvantaVersionString = "1.1.6";
