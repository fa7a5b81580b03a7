// The glyph cache: entries of one block each (the record, then its coverage
// bytes), found through a table of hash chains and ordered in a list from the most
// to the least recently used. Its bytes are counted as the allocator spends them
// (each block rounded up to 16 bytes, plus 16 of bookkeeping) with the table's.
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "text/glyph_cache.h"
#include "text/gui_text.h"

namespace {

// Serves glyphs by font id and character, rendering one only when it is not already kept. A miss
// builds a single block and offers it to Keep, which links it in and returns null, or hands it
// back for Scratch to hold. A later miss may evict a kept glyph or free the scratch one, so a
// caller must finish with the glyph it got before asking for another.
struct Entry {
    Entry *chain;   // next in the same hash chain
    Entry *newer;   // towards the most recently used
    Entry *older;
    uint32_t font_id;
    char32_t code;
    std::size_t bytes;
    Glyph glyph;

    uint8_t *coverage() { return reinterpret_cast<uint8_t *>(this + 1); }
};

constexpr std::size_t Default_limit = std::size_t{1} << 20;
// A power of two, and doubling keeps it one: Bucket masks with the size less one.
constexpr std::size_t First_buckets = 256;

// For example 100 bytes count as 112 + 16 = 128.
constexpr std::size_t Block_bytes(std::size_t size) { return (size + 15) / 16 * 16 + 16; }

struct Entry_free {
    void operator()(Entry *entry) const { ::operator delete(entry); }
};

class Cache {
public:
    ~Cache() { Clear(); }

    Entry *Find(uint32_t font_id, char32_t code) {
        // Without a table Bucket would have no valid index to give.
        if (buckets_.empty()) {
            return nullptr;
        }
        for (Entry *e = buckets_[Bucket(font_id, code)]; e != nullptr; e = e->chain) {
            if (e->font_id == font_id && e->code == code) {
                // A hit moves the entry to the newest end, so eviction takes the glyphs longest
                // unused.
                Unlink_list(e);
                Link_newest(e);
                return e;
            }
        }
        return nullptr;
    }

    // Takes the entry if it fits within the limit, making room; else gives it back.
    std::unique_ptr<Entry, Entry_free> Keep(std::unique_ptr<Entry, Entry_free> entry) {
        // An entry that could not fit beside even the smallest table is refused before anything is
        // evicted for it.
        if (entry->bytes + Table_bytes(First_buckets) > limit_) {
            return entry;
        }
        while (bytes_ + entry->bytes > limit_ && oldest_ != nullptr) {
            Remove(oldest_);
        }
        if (buckets_.empty()) {
            if (bytes_ + entry->bytes + Table_bytes(First_buckets) > limit_) {
                return entry;
            }
            buckets_.assign(First_buckets, nullptr);
            bytes_ += Table_bytes(First_buckets);
        }
        // A table that has grown still counts after every entry is evicted, so the room may be
        // short even now.
        if (bytes_ + entry->bytes > limit_) {
            return entry;
        }
        Entry *e = entry.release();
        e->chain = buckets_[Bucket(e->font_id, e->code)];
        buckets_[Bucket(e->font_id, e->code)] = e;
        Link_newest(e);
        bytes_ += e->bytes;
        ++count_;
        Grow_table();
        return nullptr;
    }

    void Drop_font(uint32_t font_id) {
        for (Entry *e = newest_; e != nullptr;) {
            // Read first, as Remove frees the entry.
            Entry *next = e->older;
            if (e->font_id == font_id) {
                Remove(e);
            }
            e = next;
        }
    }

    void Set_limit(std::size_t limit) {
        limit_ = limit;
        while (bytes_ > limit_ && oldest_ != nullptr) {
            Remove(oldest_);
        }
        // The table goes only once no entry hangs from it. A limit of 0 thus empties everything,
        // and Keep then hands back each new entry.
        if (count_ == 0 && bytes_ > limit_) {
            Free_table();
        }
    }

    std::size_t Bytes() const { return bytes_; }

private:
    static std::size_t Table_bytes(std::size_t buckets) { return Block_bytes(buckets * sizeof(Entry *)); }

    std::size_t Bucket(uint32_t font_id, char32_t code) const {
        const uint32_t hash = (font_id * 0x9E3779B1u) ^ (static_cast<uint32_t>(code) * 0x85EBCA6Bu);
        return (hash ^ (hash >> 15)) & (buckets_.size() - 1);
    }

    void Link_newest(Entry *e) {
        e->newer = nullptr;
        e->older = newest_;
        if (newest_ != nullptr) {
            newest_->newer = e;
        }
        newest_ = e;
        if (oldest_ == nullptr) {
            oldest_ = e;
        }
    }

    // A missing neighbour means the entry is at that end of the list, so the end pointer moves
    // instead. The entry's own links are left stale.
    void Unlink_list(Entry *e) {
        (e->newer != nullptr ? e->newer->older : newest_) = e->older;
        (e->older != nullptr ? e->older->newer : oldest_) = e->newer;
    }

    void Remove(Entry *e) {
        Unlink_list(e);
        // Walking the links rather than the entries lets a chain's head and its inner entries be
        // unhooked alike. The entry must be in the table, as the walk has no other end.
        Entry **link = &buckets_[Bucket(e->font_id, e->code)];
        while (*link != e) {
            link = &(*link)->chain;
        }
        *link = e->chain;
        bytes_ -= e->bytes;
        --count_;
        ::operator delete(e);
    }

    // Doubles the table when it holds more entries than chains, if that fits: a
    // table that cannot grow keeps working with longer chains.
    void Grow_table() {
        const std::size_t size = buckets_.size();
        if (count_ <= size) {
            return;
        }
        // The old table is still counted here, since both exist while the entries move.
        const std::size_t extra = Table_bytes(size * 2);
        if (bytes_ + extra > limit_) {
            return;
        }
        std::vector<Entry *> grown;
        try {
            grown.assign(size * 2, nullptr);
        } catch (const std::bad_alloc &) {
            return;
        }
        std::vector<Entry *> old;
        old.swap(buckets_);
        // The new table must be in place before the loop, because Bucket takes its mask from
        // buckets_. The entries themselves stay where they are, so pointers to them remain good.
        buckets_.swap(grown);
        for (Entry *head : old) {
            while (head != nullptr) {
                Entry *next = head->chain;
                const std::size_t b = Bucket(head->font_id, head->code);
                head->chain = buckets_[b];
                buckets_[b] = head;
                head = next;
            }
        }
        bytes_ = bytes_ - Table_bytes(size) + extra;
    }

    void Free_table() {
        if (!buckets_.empty()) {
            bytes_ -= Table_bytes(buckets_.size());
            // Swapping with an empty vector gives the memory back, which clear() would not.
            std::vector<Entry *>().swap(buckets_);
        }
    }

    // Entries go before the table, as Remove looks them up in it.
    void Clear() {
        while (oldest_ != nullptr) {
            Remove(oldest_);
        }
        Free_table();
    }

    std::vector<Entry *> buckets_;
    Entry *newest_ = nullptr;
    Entry *oldest_ = nullptr;
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
    std::size_t limit_ = Default_limit;
};

Cache Glyphs;
// The last glyph too large to keep, until the end of the call that drew it.
std::unique_ptr<Entry, Entry_free> Scratch;

}  // namespace

const Glyph *Glyph_cache_get(Gui_font &font, char32_t code) {
    if (Entry *kept = Glyphs.Find(font.id, code)) {
        return &kept->glyph;
    }
    Scratch.reset();
    Glyph glyph;
    const FT_Bitmap *bitmap = Render_glyph(font, code, glyph);
    // With no bitmap the entry is still made, with no pixels, so a character that cannot be
    // rendered is not tried again while it is kept.
    const std::size_t pixels = bitmap != nullptr ? std::size_t{glyph.width} * glyph.rows : 0;
    void *block = ::operator new(sizeof(Entry) + pixels, std::nothrow);
    if (block == nullptr) {
        return nullptr;
    }
    std::unique_ptr<Entry, Entry_free> entry(new (block) Entry{});
    entry->font_id = font.id;
    entry->code = code;
    entry->bytes = Block_bytes(sizeof(Entry) + pixels);
    entry->glyph = glyph;
    if (bitmap != nullptr) {
        Copy_coverage(*bitmap, entry->coverage());
    }
    // The coverage lies in this same block, so one delete frees the record and its pixels
    // together.
    entry->glyph.coverage = entry->coverage();
    // Taken before the move; it stays good whether the cache or Scratch ends up owning the block.
    Entry *e = entry.get();
    Scratch = Glyphs.Keep(std::move(entry));
    return &e->glyph;
}

void Glyph_cache_end_call() { Scratch.reset(); }

void Glyph_cache_drop_font(uint32_t font_id) {
    // The scratch glyph may belong to this font too.
    Scratch.reset();
    Glyphs.Drop_font(font_id);
}

void Gui_text_cache_limit(std::size_t bytes) { Glyphs.Set_limit(bytes); }

// Counts the kept entries and the table, not the scratch glyph.
std::size_t Gui_text_cache_bytes() { return Glyphs.Bytes(); }
