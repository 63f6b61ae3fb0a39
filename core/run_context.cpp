/*
 * Copies options and system from the current run, shares its sinks and stop request by pointer,
 * and leaves the database null.
 */
#include "core/run_context.h"

RunContext RunContext::FromCurrent()
{
    const RunHandles& run = CurrentRun();
    RunContext context;
    context.options = *run.options;
    context.system = *run.system;
    context.messages = run.messages;
    context.progress = run.progress;
    context.stop = run.stop;
    return context;
}
