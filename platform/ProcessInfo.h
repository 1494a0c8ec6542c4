#pragma once

/** Process queries the registry needs to recognise slots left behind by a process that is gone.

    Pids of sandboxed hosts (pid namespaces) do not compare across sandboxes, so a heartbeat stays
    the primary test; this is the second opinion. Any thread.
*/
namespace platform
{
    int getCurrentProcessId() noexcept;

    /** True while a process with this id exists (also when it belongs to another user). */
    bool isProcessAlive (int processId) noexcept;
}
