#pragma once
// Discovery in virtual time: settings and a log held in memory, the RUVEX_SERIAL_PORTS variable
// set for one test, and in-memory ports behind which Daisy or Datecs devices answer at one speed.
// The probe runs the ports on threads of their own, so every port keeps its own virtual clock and
// its own record of what happened on it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devices/framed_reply.h"
#include "discovery/fp_manager.h"
#include "fakes/env_scope.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_serial_port.h"
#include "model/baud_rate.h"
#include "support/context.h"
#include "support/settings.h"

namespace disctest {

class TMemoryLogger : public support::ILog {
public:
  void Log(const std::string& parMessage) override { Lines.push_back(parMessage); }
  std::vector<std::string> Lines;
};

using TEnvScope = fakes::TEnvScope;

// What sits behind one port name.
struct TFakeLine {
  bool OpenFails = false;
  int Baud = 0;  // the speed the device answers at; 0: nothing answers
  std::string FpNo{};
  std::string FpMem{};
  bool FailsAfterOpen = false;  // the port breaks as soon as a driver asks about it
  std::string Model = "Model";  // the model in the status reply (Datecs A and B know theirs)
  // The device answers the first request on each port object with its last message, the reply to
  // another command, as a device does that takes the request for a resend of an earlier one.
  bool RepeatsOlderReply = false;
  // The port is not opened before a port object of this other port has been closed and destroyed.
  std::string WaitsFor{};
  bool Echoes = false;  // the line hands every request back before anything else
};

// Virtual time per port: the factory gives the calling thread the clock of the port it probes, and
// the runtime's clock and sleeper are that clock (the main clock on a thread that probes no port).
class TPortClocks : public platform::IClock, public platform::ISleeper {
public:
  mutable fakes::FakeClock Main;

  // The port's clock, made on first use; the calling thread runs on it from now on.
  fakes::FakeClock& Enter(const std::string& port) {
    std::lock_guard<std::mutex> lock(mMutex);
    std::unique_ptr<fakes::FakeClock>& clock = mPorts[port];
    if (!clock) clock = std::make_unique<fakes::FakeClock>();
    tCurrent = {this, clock.get()};
    return *clock;
  }
  // The virtual milliseconds spent on the port (once no thread probes it).
  std::int64_t ElapsedMs(const std::string& port) const {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mPorts.find(port);
    return it == mPorts.end() ? 0 : it->second->NowMs;
  }

  platform::TLocalTime LocalNow() const override { return Current().LocalNow(); }
  std::int64_t MonotonicMs() const override { return Current().MonotonicMs(); }
  bool IsDaylightSaving(const platform::TLocalTime& t) const override { return Current().IsDaylightSaving(t); }
  void SleepMs(int ms) override { Current().SleepMs(ms); }

private:
  fakes::FakeClock& Current() const { return tCurrent.first == this ? *tCurrent.second : Main; }
  inline static thread_local std::pair<const TPortClocks*, fakes::FakeClock*> tCurrent{nullptr, nullptr};
  mutable std::mutex mMutex;
  std::map<std::string, std::unique_ptr<fakes::FakeClock>> mPorts;
};

// What happened on one port.
struct TPortRecord {
  std::vector<int> Speeds;                           // one entry per port object made
  std::vector<std::pair<int, fakes::Bytes>> Writes;  // speed and frame of every request written
  int Destroyed = 0;                                 // port objects gone
};

// A port object of the rig. Like a real port, a line is open through one port object at a time.
class TRigPort : public fakes::FakeSerialPort {
public:
  using fakes::FakeSerialPort::FakeSerialPort;
  ~TRigPort() override {
    Close();
    if (OnDestroy) OnDestroy();
  }
  int Baud() const override {
    if (BreaksWhenOpen && IsOpen()) throw std::runtime_error("device removed");
    return fakes::FakeSerialPort::Baud();
  }
  void Open() override {
    if (!IsOpen() && !Claim()) throw std::runtime_error("in use: " + Name());
    try {
      fakes::FakeSerialPort::Open();
    } catch (...) {
      Release();
      throw;
    }
  }
  void Close() override {
    if (IsOpen()) Release();
    fakes::FakeSerialPort::Close();
  }
  bool BreaksWhenOpen = false;
  std::function<bool()> Claim;
  std::function<void()> Release;
  std::function<void()> OnDestroy;
};

struct TRig {
  TPortClocks Clocks;
  support::TPrgSettings Settings{"/nonexistent-ruvex-dir/ruvex.ini", "pos1"};
  TMemoryLogger Logger;
  support::TContext Context{&Settings, &Logger, &Clocks, &Clocks};

  std::map<std::string, TFakeLine> Lines;
  // Each port object waits, when made, until this many port objects have existed at once.
  std::size_t Gather = 0;

  // Read once the probe is over.
  const std::map<std::string, TPortRecord>& Ports() const { return mPorts; }
  const TPortRecord& Port(const std::string& name) const { return mPorts.at(name); }
  // The most port objects that existed at once.
  std::size_t MostAtOnce() const { return mMostAtOnce; }
  // Whether a port gave up waiting (Gather or WaitsFor): the ports were not probed at the same time.
  bool WaitedInVain() const { return mWaitedInVain; }

  discovery::TFpManagerBasic::TPortFactory Factory() {
    return [this](const std::string& name, int bps) -> std::unique_ptr<platform::ISerialPort> {
      const auto found = Lines.find(name);
      const TFakeLine line = found == Lines.end() ? TFakeLine{} : found->second;
      {
        std::unique_lock<std::mutex> lock(mMutex);
        mPorts[name].Speeds.push_back(bps);
        mMostAtOnce = std::max(mMostAtOnce, ++mAlive);
        mChanged.notify_all();
        // The time limit measures nothing: it only keeps a probe that runs the ports one after
        // another from waiting here for ever.
        auto awaitOthers = [&](auto ready) {
          if (!mChanged.wait_for(lock, std::chrono::seconds(20), ready)) mWaitedInVain = true;
        };
        if (Gather > 0) awaitOthers([&] { return mMostAtOnce >= Gather; });
        if (!line.WaitsFor.empty() && mPorts[name].Speeds.size() == 1)
          awaitOthers([&] { return mPorts[line.WaitsFor].Destroyed > 0; });
      }
      auto port = std::make_unique<TRigPort>(Clocks.Enter(name), name, bps);
      port->FailOpen = line.OpenFails;
      port->BreaksWhenOpen = line.FailsAfterOpen;
      port->Claim = [this, name] {
        std::lock_guard<std::mutex> lock(mMutex);
        return mOpen.insert(name).second;
      };
      port->Release = [this, name] {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen.erase(name);
      };
      port->OnDestroy = [this, name] {
        {
          std::lock_guard<std::mutex> lock(mMutex);
          ++mPorts[name].Destroyed;
          --mAlive;
        }
        mChanged.notify_all();
      };
      const bool answers = line.Baud == bps;
      const std::string answer = line.Model + ",1.00,01-01-24,ABCD," + line.FpNo + "," + line.FpMem;
      port->Responder = [this, name, bps, answers, answer, echoes = line.Echoes,
                         repeat = line.RepeatsOlderReply](const fakes::Bytes& req) mutable {
        {
          std::lock_guard<std::mutex> lock(mMutex);
          mPorts[name].Writes.emplace_back(bps, req);
        }
        fakes::Reply reply;
        if (echoes) reply.push_back({0, req});
        if (!answers || devtest::Command6(req) != 0x5A) return reply;
        const std::uint8_t command = repeat ? 0x4A : 0x5A;
        repeat = false;
        reply.push_back({0, devtest::Reply6(req[2], command, answer, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80})});
        return reply;
      };
      return port;
    };
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::map<std::string, TPortRecord> mPorts;
  std::set<std::string> mOpen;  // lines open through a port object
  std::size_t mAlive = 0;
  std::size_t mMostAtOnce = 0;
  bool mWaitedInVain = false;
};

}  // namespace disctest
