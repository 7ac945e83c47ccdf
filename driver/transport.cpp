/*
 * Puts a platform serial port or TCP client behind ITransport; the three factories at the end
 * choose the kind. A serial transport either owns its port (mOwned holds it, and mPort refers to
 * the same object) or borrows one, and only an owned port is closed on destruction. A TCP
 * transport makes a new client on each Open and counts as open exactly while it holds one.
 */
#include "driver/transport.h"

namespace driver {

namespace {

class TSerialTransport final : public ITransport {
public:
  TSerialTransport(std::unique_ptr<platform::ISerialPort> parOwned, platform::ISerialPort& parPort)
      : mOwned(std::move(parOwned)), mPort(parPort) {}
  ~TSerialTransport() override {
    // Only an owned port is closed here; a lent port stays as its owner left it.
    if (mOwned) Close();
  }
  void Open() override {
    // A port that is already open is closed first, so Open always ends in a fresh open.
    if (mPort.IsOpen()) mPort.Close();
    mPort.Open();
  }
  void Close() override {
    // Errors from the port are swallowed because Close runs while an earlier failure is unwinding.
    try {
      if (mPort.IsOpen()) mPort.Close();
    } catch (...) {
    }
  }
  bool IsOpen() const override { return mPort.IsOpen(); }
  void Write(const std::uint8_t* parData, std::size_t parCount) override { mPort.Write(parData, parCount); }
  std::size_t Read(std::uint8_t* parBuffer, std::size_t parCount, int parWaitMs) override {
    // A wait of 0 or less reads only what has already arrived; a positive wait goes to ReadWait.
    return parWaitMs > 0 ? mPort.ReadWait(parBuffer, parCount, parWaitMs) : mPort.Read(parBuffer, parCount);
  }
  void Clear() override { mPort.Purge(); }

private:
  std::unique_ptr<platform::ISerialPort> mOwned;  // null when lent
  platform::ISerialPort& mPort;
};

class TTcpTransport final : public ITransport {
public:
  TTcpTransport(std::string parAddress, std::uint16_t parPort, int parConnectTimeoutMs)
      : mAddress(std::move(parAddress)), mPort(parPort), mConnectTimeoutMs(parConnectTimeoutMs) {}
  ~TTcpTransport() override { Close(); }
  void Open() override {
    Close();
    auto client = platform::CreateTcpClient();
    client->Connect(mAddress, mPort, mConnectTimeoutMs);
    // The client is stored only after Connect returns, so a failed connect leaves mClient null and
    // IsOpen false.
    mClient = std::move(client);
  }
  void Close() override {
    if (!mClient) return;
    try {
      mClient->Disconnect();
    } catch (...) {
    }
    // The reset runs even when Disconnect threw, so the transport ends closed either way.
    mClient.reset();
  }
  bool IsOpen() const override { return mClient != nullptr; }
  void Write(const std::uint8_t* parData, std::size_t parCount) override { mClient->Write(parData, parCount); }
  std::size_t Read(std::uint8_t* parBuffer, std::size_t parCount, int parWaitMs) override {
    return mClient->Read(parBuffer, parCount, parWaitMs);
  }
  void Clear() override { mClient->DiscardOutput(); }

private:
  std::string mAddress;
  std::uint16_t mPort;
  int mConnectTimeoutMs;
  std::unique_ptr<platform::ITcpClient> mClient;
};

}  // namespace

std::unique_ptr<ITransport> OwnedSerialTransport(std::unique_ptr<platform::ISerialPort> parPort) {
  // The reference is taken before the move, because parPort is null once it is moved into the
  // constructor; both members then point at the same port.
  platform::ISerialPort& port = *parPort;
  return std::make_unique<TSerialTransport>(std::move(parPort), port);
}

std::unique_ptr<ITransport> LentSerialTransport(platform::ISerialPort& parPort) {
  return std::make_unique<TSerialTransport>(nullptr, parPort);
}

std::unique_ptr<ITransport> TcpTransport(const std::string& parAddress, std::uint16_t parPort,
                                         int parConnectTimeoutMs) {
  return std::make_unique<TTcpTransport>(parAddress, parPort, parConnectTimeoutMs);
}

}  // namespace driver
