// The soak's stage: both components installed side by side in a temporary
// folder and registered in the test prefix, Ambrix listed in the handler
// list, logging to a folder of the installation; a crowd of writers (threads
// of this program and helper processes) that ask through dispatchers of their
// own; and the reading of what they logged.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helper_client.h"
#include "soak_question.h"
#include "switchyard_fixture.h"
#include "test_support.h"

namespace soak {

inline constexpr char kAmbrixHandler[] = "{E5335CFF-AE96-40E8-85AF-65BAF412FE51}";

class Installation {
public:
  // maxlogfilesize of ambrix.ini; copies go ahead, moves are guarded.
  explicit Installation(int32_t maxlogfilesize);
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  std::wstring ambrixDll() const { return dir_ / L"Ambrix.dll"; }
  std::wstring switchyardDll() const { return dir_ / L"Switchyard.dll"; }
  std::wstring logFolder() const { return dir_ / L"Logs"; }
  std::wstring current() const { return logFolder() + L"\\activity.txt"; }
  std::wstring old() const { return logFolder() + L"\\activity.old.txt"; }

private:
  sy::SharedKeys shared_;
  sy::HandlerList list_{{kAmbrixHandler}};
  ts::TempDir dir_;
  // The interceptor as COM will find it, held loaded with its text calls
  // made one at a time across the threads of this program (see the .cpp).
  raii::unique_library ambrix_;
};

// The bytes of every line the crowd writes: all of them are equally long.
std::size_t LineSize();

// The lines of a log file as (writer's tag, question number), in file
// order. A line that is not one whole line of one writer fails the test.
struct Entry {
  std::string tag;
  int number;
};
std::vector<Entry> ReadLines(const std::string& bytes);
// The numbers of each writer's lines, in the order given.
std::map<std::string, std::vector<int>> ByWriter(const std::vector<Entry>& entries);

// A writer's outcome.
struct Result {
  std::string tag;
  DWORD exitCode = 0;  // processes: 0 when every answer was IDYES
  Run run;
};

// `threads` threads of this program (tags T0..) and `processes` helper
// processes (P1..), each with a dispatcher of its own made through COM,
// asking `questions` copies each, all starting at one moment.
class Crowd {
public:
  Crowd(int threads, int processes, int questions);
  ~Crowd();  // waits for them
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;
  void Start() const { start_.Set(); }
  // Waits until every writer has asked all its questions.
  std::vector<Result> Finish();
  int writers() const { return static_cast<int>(threads_.size() + helpers_.size()); }
  int questions() const { return questions_; }

private:
  int questions_;
  ts::NamedEvent start_;
  ts::TempDir results_;
  std::vector<Result> threadResults_;
  std::vector<std::thread> threads_;
  std::vector<std::unique_ptr<ts::HelperProcess>> helpers_;
  bool finished_ = false;
};

// While alive, looks at a file's size as often as it can without ever
// opening it (a handle on the old generation would refuse the rotation's
// rename): every size it had whenever it was there.
class SizeWatch {
public:
  explicit SizeWatch(std::wstring path);
  ~SizeWatch() { Stop(); }
  void Stop();
  const std::map<int64_t, int>& sizes() const { return sizes_; }  // size -> times seen

private:
  std::wstring path_;
  std::atomic<bool> stop_{false};
  std::map<int64_t, int> sizes_;
  std::thread thread_;
};

}  // namespace soak
