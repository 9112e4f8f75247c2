#pragma once
// An unbounded channel with many senders and one receiver.
//
// The channel closes for the receiver when the last Sender is gone (after the
// queued messages are taken), and for the senders when the Receiver is gone.
// shutdown() closes it for everyone at once and drops what is queued.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

namespace qm::render {

enum class RecvError {
    empty,   // nothing queued now (try_receive) or nothing within the time limit
    closed,  // every sender is gone and nothing is queued, or the channel was shut down
};

namespace detail {

template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
    bool shut_down = false;

    bool closed_for_receiver() const { return shut_down || (senders == 0 && queue.empty()); }
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            Sender copy(other);
            swap(copy);
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            detach();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { detach(); }

    void swap(Sender& other) noexcept { state_.swap(other.state_); }

    // False when the receiver is gone or the channel was shut down; the message is dropped.
    bool send(T value) const {
        if (!state_) return false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive || state_->shut_down) return false;
            state_->queue.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return true;
    }

    // Closes the channel for every side now; queued messages are dropped.
    void shutdown() const {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->shut_down = true;
            dropped.swap(state_->queue);
        }
        state_->ready.notify_all();
    }

    explicit operator bool() const { return state_ != nullptr; }

    // Whether nothing sent now would be taken: the receiver is gone or the channel shut down.
    bool receiver_gone() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive || state_->shut_down;
    }

    // Messages sent and not yet taken by the receiver.
    std::size_t queued() const {
        if (!state_) return 0;
        std::lock_guard lock(state_->mutex);
        return state_->queue.size();
    }

    // Drops this end early.
    void reset() {
        detach();
        state_.reset();
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();

    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }

    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void detach() {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->ready.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            detach();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Receiver() { detach(); }

    // Waits without limit; RecvError::closed once the channel is closed and drained.
    std::expected<T, RecvError> receive() {
        if (!state_) return std::unexpected(RecvError::closed);
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->closed_for_receiver(); });
        return take(lock);
    }

    // Waits at most `limit`.
    template <class Rep, class Period>
    std::expected<T, RecvError> receive_for(std::chrono::duration<Rep, Period> limit) {
        if (!state_) return std::unexpected(RecvError::closed);
        std::unique_lock lock(state_->mutex);
        state_->ready.wait_for(lock, limit,
                               [&] { return !state_->queue.empty() || state_->closed_for_receiver(); });
        return take(lock);
    }

    // Messages sent and not yet taken.
    std::size_t queued() const {
        if (!state_) return 0;
        std::lock_guard lock(state_->mutex);
        return state_->queue.size();
    }

    // Never waits.
    std::expected<T, RecvError> try_receive() {
        if (!state_) return std::unexpected(RecvError::closed);
        std::unique_lock lock(state_->mutex);
        return take(lock);
    }

    explicit operator bool() const { return state_ != nullptr; }

    void reset() {
        detach();
        state_.reset();
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();

    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    std::expected<T, RecvError> take(std::unique_lock<std::mutex>&) {
        if (state_->shut_down) return std::unexpected(RecvError::closed);
        if (!state_->queue.empty()) {
            T value = std::move(state_->queue.front());
            state_->queue.pop_front();
            return value;
        }
        if (state_->senders == 0) return std::unexpected(RecvError::closed);
        return std::unexpected(RecvError::empty);
    }

    void detach() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
        }
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace qm::render
