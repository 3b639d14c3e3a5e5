// Running other programs from the tests.
#include "support/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/test_support.h"

namespace w2d::test {

namespace {

// A file of the system's temporary folder, removed when dropped.
class ScratchFile {
 public:
  // mkstemp replaces XXXXXX with a unique name and creates the file. Only the name is kept, and
  // the child reopens the file with O_TRUNC.
  ScratchFile() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "wos2dbf-run-XXXXXX").string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    path_ = tmpl;
  }
  // Copying is deleted so that two owners never unlink the same path.
  ~ScratchFile() { ::unlink(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs `argv` in `folder` with standard input from `input` and waits for it.
Finished run(const std::vector<std::string>& argv, const std::string& folder, const std::string& input,
             std::uint64_t file_limit, std::uint64_t memory_limit = 0) {
  // Both files exist before the fork, because the child opens them without O_CREAT.
  ScratchFile out, err;
  std::vector<char*> args;
  // The const_cast is needed because execv takes char* const[]. The strings in `argv` outlive the
  // exec.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // O_CLOEXEC closes these originals at exec. The dup2 copies on 0, 1 and 2 do not carry the
    // flag, so they stay open. Any setup failure exits 126, and a failed execv exits 127.
    const int in_fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    const int out_fd = ::open(out.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const int err_fd = ::open(err.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) ::_exit(126);
    if (file_limit != 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{file_limit, file_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (memory_limit != 0) {
      const rlimit limit{memory_limit, memory_limit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  // Failing to fork or to wait throws, so a test cannot mistake it for the program's own status.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) throw std::runtime_error("cannot run " + argv[0]);
  // A run ended by a signal reports -1. The captured output is read before the scratch files are
  // removed when run returns.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out.path()), read_file(err.path())};
}

Finished run_program_with(const std::string& folder, const std::string& keys, std::uint64_t file_limit,
                          std::uint64_t memory_limit = 0) {
  // With no keys, standard input is /dev/null, so the first read meets end of input. Otherwise the
  // keys are written to a scratch file.
  if (keys.empty()) return run({WOS2DBF_BINARY}, folder, "/dev/null", file_limit, memory_limit);
  ScratchFile input;
  write_file(input.path(), keys);
  return run({WOS2DBF_BINARY}, folder, input.path(), file_limit, memory_limit);
}

}  // namespace

// Runs in the current folder with no file or memory limit.
Finished run_program(const std::string& keys) { return run_program_with(".", keys, 0); }

Finished run_program_in(const std::string& folder, std::uint64_t file_limit, std::uint64_t memory_limit) {
  return run_program_with(folder, "", file_limit, memory_limit);
}

// Only an exit status of 0 from "import …" counts as present.
bool python_has(const std::string& modules) { return run_python("import " + modules).status == 0; }

Finished run_python(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  // The script gets /dev/null as input and no file limit.
  return run(argv, ".", "/dev/null", 0);
}

}  // namespace w2d::test
