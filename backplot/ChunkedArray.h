#pragma once

#include <QtGlobal>

#include <memory>
#include <span>
#include <vector>

/// A growing array stored in fixed-size chunks that copies share.
///
/// Appending never moves what is already stored, and a copy shares every
/// chunk with the original: only the partly filled last chunk is copied, and
/// only when the original appends to it again. That makes a copy of a large
/// array cheap, so an interpreter on a worker thread can hand out snapshots
/// of its growing result while it goes on; each snapshot stays valid and
/// unchanged for as long as anyone holds it. Not safe for two threads to
/// append to the same object, like any container.
template<typename T, int Shift = 14> class ChunkedArray
{
public:
    static constexpr qsizetype kChunkSize = qsizetype(1) << Shift;

    qsizetype size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    const T &operator[](qsizetype i) const { return m_chunks[size_t(i >> Shift)]->items[i & (kChunkSize - 1)]; }

    const T &back() const { return (*this)[m_size - 1]; }

    void push_back(const T &item)
    {
        const qsizetype offset = m_size & (kChunkSize - 1);
        if (offset == 0 || m_chunks.back().use_count() > 1) [[unlikely]] {
            makeLastWritable(offset);
        }
        m_last->items[offset] = item;
        ++m_size;
    }

    /// The number of chunks; chunk(k) holds the items from k * kChunkSize on.
    qsizetype chunkCount() const { return qsizetype(m_chunks.size()); }
    std::span<const T> chunk(qsizetype k) const
    {
        const qsizetype first = k << Shift;
        return {m_chunks[size_t(k)]->items, size_t(std::min(kChunkSize, m_size - first))};
    }

    /// Calls \a visit with each stored item from \a first to \a last (exclusive), in order.
    template<typename Visit> void forEach(qsizetype first, qsizetype last, Visit visit) const
    {
        while (first < last) {
            const std::span<const T> items = chunk(first >> Shift);
            const qsizetype offset = first & (kChunkSize - 1);
            const qsizetype end = std::min<qsizetype>(qsizetype(items.size()), offset + (last - first));
            for (qsizetype i = offset; i < end; ++i) {
                visit(items[size_t(i)]);
            }
            first += end - offset;
        }
    }

    /// Bytes held by the chunks.
    qsizetype memoryBytes() const { return qsizetype(m_chunks.size()) * qsizetype(sizeof(Chunk)); }

private:
    struct Chunk
    {
        T items[kChunkSize];
    };

    /// Starts a chunk at \a offset 0, or else copies the last chunk that a snapshot shares.
    [[gnu::noinline]] void makeLastWritable(qsizetype offset)
    {
        if (offset == 0) {
            m_chunks.push_back(std::shared_ptr<Chunk>(new Chunk)); // left uninitialised: written item by item
        } else {
            // A snapshot holds this chunk: write into a copy of it.
            m_chunks.back() = std::make_shared<Chunk>(*m_chunks.back());
        }
        m_last = m_chunks.back().get();
    }

    std::vector<std::shared_ptr<Chunk>> m_chunks;
    Chunk *m_last = nullptr; ///< m_chunks.back(), kept at hand for push_back
    qsizetype m_size = 0;
};
