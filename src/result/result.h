#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

// Why an operation did not do what it was asked; a Result is made from it:
// `return Failed(QStringLiteral("…"));`.
template<typename E>
struct Failed
{
    explicit Failed(E reason)
        : error(std::move(reason))
    {}
    E error;
};
template<typename E>
Failed(E) -> Failed<E>;

// What an operation came to: its value, or the error that took its place.
// The error of a Result that is ok is an empty one.
template<typename T = void, typename E = QString>
class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {}
    template<typename F>
    Result(Failed<F> failure)
        : m_state(std::in_place_index<1>, E(std::move(failure.error)))
    {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }

    const E &error() const { return ok() ? none() : std::get<1>(m_state); }

private:
    static const E &none()
    {
        static const E empty{};
        return empty;
    }

    std::variant<T, E> m_state;
};

// An operation that gives nothing back but may fail: `return {};` is done.
template<typename E>
class [[nodiscard]] Result<void, E>
{
public:
    Result() = default;
    template<typename F>
    Result(Failed<F> failure)
        : m_error(E(std::move(failure.error)))
    {}

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    const E &error() const { return m_error ? *m_error : none(); }

private:
    static const E &none()
    {
        static const E empty{};
        return empty;
    }

    std::optional<E> m_error;
};

// Done when the list is empty, else failed with every problem in one text.
inline Result<> fromProblems(const QStringList &problems)
{
    if (problems.isEmpty())
        return {};
    return Failed(problems.join(QStringLiteral("; ")));
}
