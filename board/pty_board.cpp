#include "pty_board.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>

namespace board {

namespace {

constexpr uint64_t NS_PER_SECOND = 1'000'000'000;
constexpr uint64_t BITS_PER_CHARACTER = 10;
// How often to look whether someone has opened the slave.
constexpr uint64_t CLOSED_POLL_NS = 20'000'000;

struct SpeedEntry {
  speed_t code;
  uint32_t bits_per_second;
};
constexpr SpeedEntry SPEEDS[] = {
    {B50, 50},         {B75, 75},       {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},       {B300, 300},     {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},     {B4800, 4800},   {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {0, 0},
};

uint32_t bits_per_second(speed_t code) {
  for (const SpeedEntry* e = SPEEDS; e->bits_per_second; e++)
    if (e->code == code) return e->bits_per_second;
  return 0;
}

uint64_t monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * NS_PER_SECOND + uint64_t(t.tv_nsec);
}

}  // namespace

PtyBoard::~PtyBoard() {
  if (master_ >= 0) close(master_);
  if (modem_fd_ >= 0) close(modem_fd_);
}

bool PtyBoard::open(std::string* slave_path, std::string* error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    *error = std::string("cannot open a pty: ") + std::strerror(errno);
    return false;
  }
  const char* name = ptsname(master_);
  if (!name) {
    *error = std::string("cannot name the pty: ") + std::strerror(errno);
    return false;
  }
  *slave_path = name;
  if (!options_.modem_lines.empty()) {
    const char* fifo = options_.modem_lines.c_str();
    if (mkfifo(fifo, 0600) != 0 && errno != EEXIST) {
      *error = "cannot make " + options_.modem_lines + ": " + std::strerror(errno);
      return false;
    }
    // Read and write, so that a writer closing it is no end of file.
    modem_fd_ = ::open(fifo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (modem_fd_ < 0 || fstat(modem_fd_, &info) != 0 || !S_ISFIFO(info.st_mode)) {
      *error = options_.modem_lines + " is no FIFO to read the modem lines from";
      return false;
    }
  }
  // Raw 8N1 at 9600 until the other side says otherwise: without this the
  // slave would echo the board's own output back to it.
  termios settings;
  if (tcgetattr(master_, &settings) == 0) {
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    tcsetattr(master_, TCSANOW, &settings);
  }
  check_speed();
  return true;
}

uint64_t PtyBoard::character_ns() const { return BITS_PER_CHARACTER * NS_PER_SECOND / speed_; }

void PtyBoard::check_speed() {
  termios settings;
  if (tcgetattr(master_, &settings) != 0) return;
  uint32_t speed = bits_per_second(cfgetospeed(&settings));
  if (speed == 0 || speed == speed_) return;
  speed_ = speed;
  board_.on_line(speed_, dtr(), modem_rts_);
}

void PtyBoard::read_modem_lines() {
  if (modem_fd_ < 0) return;
  char buffer[256];
  ssize_t n;
  while ((n = read(modem_fd_, buffer, sizeof buffer)) > 0) modem_text_.append(buffer, size_t(n));
  for (size_t end = modem_text_.find('\n'); end != std::string::npos; end = modem_text_.find('\n')) {
    std::string line = modem_text_.substr(0, end);
    modem_text_.erase(0, end + 1);
    if (line == "dtr on" || line == "dtr off") modem_dtr_ = line == "dtr on";
    if (line == "rts on" || line == "rts off") modem_rts_ = line == "rts on";
    board_.on_line(speed_, modem_dtr_, modem_rts_);  // a drop of DTR resets the board
  }
  if (modem_text_.size() > 1024) modem_text_.clear();  // no line of the protocol
}

// Opening the slave raises the board's DTR; closing it drops DTR, which
// resets the board.
void PtyBoard::connect(bool connected) {
  if (connected == connected_) return;
  connected_ = connected;
  if (!connected) {
    pending_output_ = -1;
    incoming_ = -1;
    receiver_idle_ = true;
  }
  if (modem_fd_ >= 0) return;  // the modem lines are the FIFO's
  board_.on_line(speed_, connected, true);
  if (!connected) board_.reset();
}

// The other side counts as there from its first byte on (a pty cannot tell
// an idle open slave from one never opened) until a read reports the
// hang-up of its last close.
bool PtyBoard::take_from_pty(char* buffer, size_t max, size_t* got) {
  for (;;) {
    ssize_t n = read(master_, buffer, max);
    if (n > 0) {
      hung_up_ = false;
      if (!connected_) connect(true);
      *got = size_t(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      hung_up_ = false;
      return false;
    }
    hung_up_ = true;  // EIO: the last holder of the slave has closed it
    connect(false);
    return false;
  }
}

void PtyBoard::deliver(const char* bytes, size_t count, uint64_t at) {
  if (options_.log) {
    std::fwrite(bytes, 1, count, options_.log);
    std::fflush(options_.log);
  }
  for (size_t i = 0; i < count; i++) board_.on_byte(uint8_t(bytes[i]), at);
}

void PtyBoard::read_input(uint64_t now) {
  if (options_.line_rate) return read_at_line_rate(now);
  char buffer[4096];
  size_t got = 0;
  // Taken as they come: the pace of the bytes towards the board is the
  // sender's business.
  while (take_from_pty(buffer, sizeof buffer, &got)) deliver(buffer, got, now);
}

// One byte at a time, each a character time after the one before, or after
// it was written when the receiver was idle (the moment the board next
// looks: it looks at once when a byte comes). Bytes that waited while the
// board was late are taken in a row at the times the wire would have had.
void PtyBoard::read_at_line_rate(uint64_t now) {
  for (;;) {
    if (incoming_ >= 0) {
      if (now < incoming_end_ns_) return;
      char byte = char(incoming_);
      incoming_ = -1;
      deliver(&byte, 1, incoming_end_ns_);
    }
    char byte = 0;
    size_t got = 0;
    if (!take_from_pty(&byte, 1, &got)) {
      receiver_idle_ = true;
      return;
    }
    uint64_t start = receiver_idle_ && now > incoming_end_ns_ ? now : incoming_end_ns_;
    receiver_idle_ = false;
    incoming_ = uint8_t(byte);
    incoming_end_ns_ = start + character_ns();
  }
}

void PtyBoard::send_output(uint64_t now) {
  output_due_ = false;
  if (!connected_) return;
  if (next_output_ns_ + character_ns() < now) next_output_ns_ = now;  // idle time is not saved up
  for (;;) {
    if (options_.pace && next_output_ns_ > now) {
      output_due_ = true;  // the board may have more: ask again then
      return;
    }
    if (pending_output_ < 0) {
      uint8_t byte = 0;
      if (!board_.next_byte(&byte, now)) return;  // it speaks again when spoken to
      pending_output_ = byte;
    }
    char c = char(pending_output_);
    if (write(master_, &c, 1) != 1) return;  // the pty is full: wait for room
    pending_output_ = -1;
    next_output_ns_ += character_ns();
  }
}

void PtyBoard::wait(uint64_t now) {
  if (hung_up_) {
    // A closed slave reports its hang-up at once: look again in a while
    // (or when the modem lines change).
    timespec pause{0, long(CLOSED_POLL_NS)};
    pollfd modem{modem_fd_, POLLIN, 0};
    ppoll(&modem, modem_fd_ >= 0 ? 1 : 0, &pause, wait_mask_);
    return;
  }
  uint64_t deadline = board_.next_event_ns();  // a reply held back
  if (output_due_ && next_output_ns_ < deadline) deadline = next_output_ns_;
  bool receiving = incoming_ >= 0;  // the pty is read again when this byte is in
  if (receiving && incoming_end_ns_ < deadline) deadline = incoming_end_ns_;
  short events = short((receiving ? 0 : POLLIN) | (pending_output_ >= 0 ? POLLOUT : 0));
  pollfd fds[2] = {{master_, events, 0}, {modem_fd_, POLLIN, 0}};
  timespec timeout{0, 0};
  timespec* limit = nullptr;
  if (deadline != ~uint64_t(0)) {
    uint64_t left = deadline > now ? deadline - now : 0;
    timeout.tv_sec = time_t(left / NS_PER_SECOND);
    timeout.tv_nsec = long(left % NS_PER_SECOND);
    limit = &timeout;
  }
  ppoll(fds, modem_fd_ >= 0 ? 2 : 1, limit, wait_mask_);
}

void PtyBoard::run(const volatile std::sig_atomic_t* stop, const sigset_t* wait_mask) {
  wait_mask_ = wait_mask;
  while (!*stop) {
    uint64_t now = monotonic_ns();
    check_speed();
    read_modem_lines();
    read_input(now);
    send_output(now);
    wait(monotonic_ns());
  }
}

}  // namespace board
