/*
 * Chooses at run time between the AVX2/FMA kernels and nullptr, from a processor check and one
 * process-wide switch that all three getters consult.
 */
#include "transcription/ConvolutionKernels.h"

#include <atomic>

namespace ConvolutionKernels
{
    namespace
    {
        std::atomic<bool> portableOnly { false };
    }

    bool hasAvx2AndFma() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        // libgcc's check also asks the operating system whether it saves the AVX registers.
        static const bool available = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        // The processor is queried on the first call only; later calls reuse the static, whose
        // initialisation the language makes thread-safe.
        return available;
#else
        return false;
#endif
    }

    BlockedConvolution getBlockedConvolution() noexcept
    {
        if (portableOnly.load (std::memory_order_relaxed) || ! hasAvx2AndFma())
            return nullptr;
        return &blockedConvolutionAvx2;
    }

    ChannelMajorConvolution getChannelMajorConvolution() noexcept
    {
        if (portableOnly.load (std::memory_order_relaxed) || ! hasAvx2AndFma())
            return nullptr;
        return &channelMajorConvolutionAvx2;
    }

    DotConvolution getDotConvolution() noexcept
    {
        if (portableOnly.load (std::memory_order_relaxed) || ! hasAvx2AndFma())
            return nullptr;
        return &dotConvolutionAvx2;
    }

    void forcePortableForTesting (bool shouldBePortableOnly) noexcept
    {
        // Relaxed order is enough because the flag publishes no other data. The getters read it
        // afresh, so a change takes effect at their next call.
        portableOnly.store (shouldBePortableOnly, std::memory_order_relaxed);
    }
}
