#pragma once
// A small HTTP/1.0 server on 127.0.0.1 for tests, one thread per connection.
// Each path gets a scripted reply: sent once, sent over and over, or a stall.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the server does with a request for one path.
struct Reply {
  enum class Mode { Send, SendForever, Stall };
  Mode mode = Mode::Send;
  std::string head;  // status line and headers, sent first
  std::string body;  // sent once (Send) or over and over (SendForever)
};

inline Reply Http(const std::string& type, std::string body, Reply::Mode mode = Reply::Mode::Send) {
  Reply r;
  r.mode = mode;
  r.head = "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\n\r\n";
  r.body = std::move(body);
  return r;
}

inline Reply Redirect(const std::string& to) {
  return Reply{Reply::Mode::Send, "HTTP/1.0 302 Found\r\nLocation: " + to + "\r\n\r\n", ""};
}

// A small HTTP/1.0 server on 127.0.0.1, one thread per connection.
class LoopbackServer {
 public:
  LoopbackServer() {
    // Tests talk to 127.0.0.1 only, never through a proxy.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(name);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 64);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~LoopbackServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
    std::lock_guard lock(mutex_);
    for (std::thread& t : connections_) t.join();
  }

  void Serve(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  // How many connections came in.
  int Accepted() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(connections_.size());
  }
  // How many requests asked for this path.
  int Hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }

 private:
  void Accept() {
    while (!stopping_) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd] { Handle(fd); });
    }
  }

  // Waits until the client closes or the server stops.
  void Linger(int fd) {
    char sink[4096];
    while (!stopping_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && recv(fd, sink, sizeof sink, 0) <= 0) return;
    }
  }

  bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size() && !stopping_) {
      const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return sent == data.size();
  }

  void Handle(int fd) {
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      ++hits_[path];
      const auto it = replies_.find(path);
      if (it != replies_.end())
        reply = it->second;
      else
        reply.head = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html>no</html>";
    }
    if (reply.mode == Reply::Mode::Stall) {
      if (!reply.head.empty()) SendAll(fd, reply.head);
      Linger(fd);
    } else if (SendAll(fd, reply.head)) {
      if (reply.mode == Reply::Mode::Send) {
        SendAll(fd, reply.body);
      } else {
        while (!stopping_ && SendAll(fd, reply.body)) {
        }
      }
    }
    close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, int> hits_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};
