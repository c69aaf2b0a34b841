// The 8250 UART: registers over a serial backend, with a receive FIFO that
// takes from the line only while it has room (the rest stays with the host)
// and a small transmit queue that never drops a byte the line cannot take yet.
#include "platform/model/model.h"

namespace pc::model {

namespace {
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02;
constexpr uint32_t DIVISOR_CLOCK = 115200;
}  // namespace

void Uart::reset(uint16_t base) {
  *this = Uart();
  base_ = base;
}

bool Uart::line_takes_byte() {
  if (line_ == nullptr || line_known_free_) return true;
  line_known_free_ = line_->can_write();
  return line_known_free_;
}

void Uart::push_output() {
  if (line_ == nullptr) {
    tx_queue_.clear();
    return;
  }
  while (!tx_queue_.empty() && line_->can_write()) {
    line_known_free_ = false;
    if (!line_->write(tx_queue_.front())) break;
    tx_queue_.pop_front();
    ++machine().events;
  }
}

void Uart::queue_byte(uint8_t byte) {
  if (line_ == nullptr) return;
  if (tx_queue_.size() < UART_TX_QUEUE_SIZE) tx_queue_.push_back(byte);
  push_output();
}

bool Uart::flush_output() {
  push_output();
  return tx_queue_.empty();
}

bool Uart::service() {
  if (line_ == nullptr) return false;
  bool moved = false;
  if (!tx_queue_.empty()) {
    size_t before = tx_queue_.size();
    push_output();
    moved = tx_queue_.size() != before;
  }
  while (count_ < UART_FIFO_SIZE) {
    size_t tail = (head_ + count_) % UART_FIFO_SIZE;
    size_t room = UART_FIFO_SIZE - count_;
    size_t contiguous = UART_FIFO_SIZE - tail;
    size_t want = room < contiguous ? room : contiguous;
    size_t got = line_->read(&fifo_[tail], want);
    if (got == 0) break;
    count_ += got;
    moved = true;
  }
  if (count_ == UART_FIFO_SIZE) line_may_hold_more_ = true;
  if (moved) {
    ++machine().events;
    update_irq_lines();
  }
  return moved;
}

uint8_t Uart::line_status() {
  uint8_t lsr = count_ > 0 ? 0x01 : 0x00;
  if (tx_queue_.empty() && line_takes_byte()) lsr |= 0x60;
  return lsr;
}

uint8_t Uart::read(uint8_t offset) {
  if (offset == 5) return line_status();  // by far the most read: ahead of the switch
  switch (offset) {
    case 0:
      if (lcr_ & LCR_DLAB) return divisor_low_;
      if (count_ > 0) {
        bool was_full = count_ == UART_FIFO_SIZE;
        last_received_ = fifo_[head_];
        head_ = (head_ + 1) % UART_FIFO_SIZE;
        --count_;
        ++machine().events;
        if (count_ == 0) update_irq_lines();
        if (was_full && line_ != nullptr) line_->tick(now_ns());
        // The FIFO filled up when it last took from the line, so the line
        // may hold more: once the program has emptied it, it is refilled
        // at the next call, as if the line had been serviced all along.
        if (count_ == 0 && line_may_hold_more_) {
          line_may_hold_more_ = false;
          devices_changed();
        }
      }
      return last_received_;
    case 1:
      return (lcr_ & LCR_DLAB) ? divisor_high_ : uint8_t(ier_ & 0x0F);
    case 2:
      return ((ier_ & 0x01) && count_ > 0) ? 0x04 : 0x01;
    case 3:
      return lcr_;
    case 4:
      return uint8_t(mcr_ & 0x1F);
    case 5:
      return line_status();
    case 6:
      return 0xB0;  // DCD, DSR and CTS: the far end is always there
    default:
      return scratch_;
  }
}

void Uart::write(uint8_t offset, uint8_t value) {
  switch (offset) {
    case 0:
      if (lcr_ & LCR_DLAB) {
        divisor_low_ = value;
        divisor_changed_ = true;
        return;
      }
      if (line_ == nullptr) return;  // a silent line: the byte vanishes
      if (tx_queue_.empty() && line_takes_byte()) {
        line_known_free_ = false;
        if (line_->write(value)) return;
      }
      if (tx_queue_.size() < UART_TX_QUEUE_SIZE) tx_queue_.push_back(value);
      return;
    case 1:
      if (lcr_ & LCR_DLAB) {
        divisor_high_ = value;
        divisor_changed_ = true;
      } else {
        ier_ = uint8_t(value & 0x0F);
        update_irq_lines();
      }
      return;
    case 3: {
      bool latch_closed = (lcr_ & LCR_DLAB) && !(value & LCR_DLAB);
      lcr_ = value;
      if (latch_closed && divisor_changed_) {
        divisor_changed_ = false;
        uint32_t divisor = uint32_t(divisor_high_) << 8 | divisor_low_;
        if (divisor != 0) {
          speed_ = DIVISOR_CLOCK / divisor;
          if (line_ != nullptr) line_->set_speed(speed_);
        }
      }
      return;
    }
    case 4: {
      uint8_t old = mcr_;
      mcr_ = uint8_t(value & 0x1F);
      update_irq_lines();
      bool lines_changed = ((old ^ mcr_) & (MCR_DTR | MCR_RTS)) != 0;
      if ((lines_changed || !modem_reported_) && line_ != nullptr) {
        modem_reported_ = true;
        line_->set_modem((mcr_ & MCR_DTR) != 0, (mcr_ & MCR_RTS) != 0);
      }
      return;
    }
    case 7:
      scratch_ = value;
      return;
    default:
      return;  // IIR and LSR take no writes
  }
}

Uart* uart_at(uint16_t base) {
  for (Uart& uart : machine().uarts) {
    if (uart.base() == base) return &uart;
  }
  return nullptr;
}

}  // namespace pc::model

using namespace pc::model;

namespace {

constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint16_t PIC_MASK = 0x21;
constexpr uint8_t PIC_EOI = 0x20;

Uart* uart_for_port(uint16_t port, uint8_t* offset) {
  Uart* uart = uart_at(uint16_t(port & ~7u));
  *offset = uint8_t(port & 7u);
  return uart;
}

// The non-specific end of interrupt: the highest-priority IRQ in service
// (the lowest number) is done.
void end_of_interrupt() {
  Machine& m = machine();
  for (int irq = 0; irq < 8; ++irq) {
    if (m.in_service & (1u << irq)) {
      m.in_service = uint8_t(m.in_service & ~(1u << irq));
      return;
    }
  }
}

}  // namespace

uint8_t port_in(uint16_t port) {
  uint8_t offset = 0;
  Uart* uart = uart_for_port(port, &offset);
  bool poll = uart != nullptr && (offset == 5 || offset == 2 || offset == 0);
  enter(poll ? Call::device_poll : Call::neutral);
  if (uart != nullptr) return uart->read(offset);
  if (port == PIC_MASK) return machine().pic_mask;
  return 0xFF;  // nothing on the bus
}

void port_out(uint16_t port, uint8_t value) {
  enter(Call::activity);
  Machine& m = machine();
  if (m.port_write_hook != nullptr) m.port_write_hook(port, value);
  uint8_t offset = 0;
  if (Uart* uart = uart_for_port(port, &offset)) {
    uart->write(offset, value);
  } else if (port == PIC_MASK) {
    m.pic_mask = value;
    interrupts_changed();
  } else if (port == PIC_COMMAND && value == PIC_EOI) {
    end_of_interrupt();
    interrupts_changed();
  }
}

// Counted with the next call, as an activity: no call of its own.
void note_work() { machine().batch_busy = true; }

void disable_interrupts() {
  enter(Call::neutral);
  machine().interrupts_enabled = false;
}

void enable_interrupts() {
  enter(Call::neutral);
  machine().interrupts_enabled = true;
  interrupts_changed();
}
