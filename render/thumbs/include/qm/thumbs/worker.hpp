#pragma once
// The thumbnail worker role: `quillmere --thumb-worker PDF OUT WIDTH PAGES`.
#include <span>
#include <string>

namespace qm::platform {
class Config;
}

namespace qm::thumbs {

// The whole command line as main received it (argv[0], "--thumb-worker", ...);
// returns the process's exit code. Uses the process-wide configuration record.
int run_thumb_worker(int argc, char** argv);

// The arguments after "--thumb-worker": 0 done, 1 could not start its job.
// Pipe mode (QM_WORKER_PIPE present) reads page numbers on standard input and
// writes records to standard output; nothing else ever reaches it.
int thumb_worker_main(std::span<const std::string> args, const platform::Config& cfg);

} // namespace qm::thumbs
