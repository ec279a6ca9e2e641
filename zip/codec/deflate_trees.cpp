// SPDX-License-Identifier: MIT
// Deflate encoder, back half: symbol buffering, Huffman trees, block choice
// and bit output (RFC 1951).
//
// The match finder tallies symbols into three buffers (one byte per symbol,
// a 16-bit distance per match, one flag bit per symbol telling which) and the
// frequency counts. When a block ends, its literal/length and distance trees
// are built with code lengths limited to 15 bits, the code-length tree with
// lengths limited to 7, and the exact size of the block in each form is
// known: stored, fixed codes, or dynamic codes with the trees sent in front.
// The smallest wins, with ties going to the earlier form in that order. A
// file that is one block and cannot be shrunk at all is written with no
// deflate framing (the whole-file store, see zip/deflate.h).
//
// Tree building is deterministic down to its tie rules (on equal frequency
// the shallower subtree is the smaller), since they fix the code lengths and
// thus the output.
#include <bit>
#include <cstring>
#include <stdexcept>

#include "zip/codec/deflate_state.h"

namespace tarvex {

using namespace deflate_const;

namespace {

constexpr uint8_t kExtraBlBits[kBlCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr uint8_t kBlOrder[kBlCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr unsigned bi_reverse(unsigned code, int len) {
  unsigned res = 0;
  do {
    res |= code & 1;
    code >>= 1;
    res <<= 1;
  } while (--len > 0);
  return res >> 1;
}

// Canonical codes from the code lengths (RFC 1951 3.2.2), stored bit-reversed
// because the bit writer sends the least significant bit first.
constexpr void GenCodes(TTreeNode* tree, int max_code, const uint16_t* bl_count) {
  uint16_t next_code[kMaxBits + 1] = {};
  unsigned code = 0;
  for (int bits = 1; bits <= kMaxBits; ++bits) {
    code = (code + bl_count[bits - 1]) << 1;
    next_code[bits] = static_cast<uint16_t>(code);
  }
  for (int n = 0; n <= max_code; ++n) {
    const int len = tree[n].len;
    if (len == 0) continue;
    tree[n].code = static_cast<uint16_t>(bi_reverse(next_code[len]++, len));
  }
}

constexpr TDeflateTables MakeTables() {
  TDeflateTables t{};
  int length = 0;
  int code = 0;
  for (code = 0; code < kLengthCodes - 1; ++code) {
    t.base_length[code] = length;
    for (int n = 0; n < (1 << kExtraLBits[code]); ++n) t.length_code[length++] = code;
  }
  // Length 258 (value 255) has a code of its own, 285, rather than the last
  // value of code 284's range; it has no extra bits, so its base is itself.
  t.length_code[length - 1] = static_cast<uint8_t>(code);
  t.base_length[code] = length - 1;
  int dist = 0;
  for (code = 0; code < 16; ++code) {
    t.base_dist[code] = dist;
    for (int n = 0; n < (1 << kExtraDBits[code]); ++n) t.dist_code[dist++] = code;
  }
  dist >>= 7;  // from here on, distances are indexed in steps of 128
  for (; code < kDCodes; ++code) {
    t.base_dist[code] = dist << 7;
    for (int n = 0; n < (1 << (kExtraDBits[code] - 7)); ++n) t.dist_code[256 + dist++] = code;
  }
  uint16_t bl_count[kMaxBits + 1] = {};
  int n = 0;
  while (n <= 143) t.static_ltree[n++].len = 8, bl_count[8]++;
  while (n <= 255) t.static_ltree[n++].len = 9, bl_count[9]++;
  while (n <= 279) t.static_ltree[n++].len = 7, bl_count[7]++;
  while (n <= 287) t.static_ltree[n++].len = 8, bl_count[8]++;
  GenCodes(t.static_ltree.data(), kLCodes + 1, bl_count);
  for (n = 0; n < kDCodes; ++n) {
    t.static_dtree[n].len = 5;
    t.static_dtree[n].code = static_cast<uint16_t>(bi_reverse(n, 5));
  }
  return t;
}

constexpr TDeflateTables kTablesC = MakeTables();
static_assert(kTablesC.length_code[255] == 28);
// The block coder sends extra bits without asking whether there are any:
// a code without extra bits must leave nothing to send.
static_assert(kTablesC.base_length[28] == 255 && kTablesC.base_length[7] == 7);
static_assert(std::endian::native == std::endian::little, "the bit buffer is stored as 8 bytes");
static_assert(kTablesC.dist_code[256 + (32767 >> 7)] == 29);

}  // namespace

const TDeflateTables kDeflateTables = kTablesC;

// Start of a file: fresh bit writer, compressed length and block state.
void TDeflateState::ct_init() {
  l_desc = {
      dyn_ltree, kDeflateTables.static_ltree.data(), kExtraLBits, kLiterals + 1, kLCodes, kMaxBits,
      -1};
  d_desc = {dyn_dtree, kDeflateTables.static_dtree.data(), kExtraDBits, 0, kDCodes, kMaxBits, -1};
  bl_desc = {bl_tree, nullptr, kExtraBlBits, 0, kBlCodes, kMaxBlBits, -1};
  compressed_len = 0;
  bi_buf = 0;
  bi_valid = 0;
  outcnt = 0;
  init_block();
}

void TDeflateState::init_block() {
  for (int n = 0; n < kLCodes; ++n) dyn_ltree[n].freq = 0;
  for (int n = 0; n < kDCodes; ++n) dyn_dtree[n].freq = 0;
  for (int n = 0; n < kBlCodes; ++n) bl_tree[n].freq = 0;
  dyn_ltree[kEndBlock].freq = 1;
  opt_len = static_len = 0;
  last_lit = last_dist = last_flags = 0;
  kinds_seen.fill(0);
  kinds_total = 0;
  flags = 0;
  flag_bit = 1;
}

// Asked at every 4,096th symbol from level 3 on: ends the block early when
// it is going well (few matches, estimated output under half the input),
// so that the next part of the file, which may differ, gets trees of its own.
bool TDeflateState::early_block_end(unsigned pos) {
  if (hashed4) return symbols_changed(pos);
  uint32_t out_length = last_lit * 8u;
  for (int dcode = 0; dcode < kDCodes; ++dcode)
    out_length += dyn_dtree[dcode].freq * (5u + kExtraDBits[dcode]);
  out_length >>= 3;
  const int64_t in_length = static_cast<int64_t>(pos) - block_start;
  return last_dist < last_lit / 2 && static_cast<int64_t>(out_length) < in_length / 2;
}

// Text when bytes outside 7..127 make up at most a fifth of the literals of
// the first block.
void TDeflateState::set_file_type() {
  int n = 0;
  unsigned ascii_freq = 0, bin_freq = 0;
  while (n < 7) bin_freq += dyn_ltree[n++].freq;
  while (n < 128) ascii_freq += dyn_ltree[n++].freq;
  while (n < kLiterals) bin_freq += dyn_ltree[n++].freq;
  file_type = bin_freq > (ascii_freq >> 2) ? 0 : 1;
}

namespace {

// The heap orders by frequency; on equal frequency the shallower subtree is
// smaller, which keeps the trees from growing deeper than needed. An entry
// packs frequency, depth and node number so that one compare of the upper
// bits orders two entries with no lookup; the node number takes no part in
// the order (equal keys are "smaller" both ways, as the rule says).
constexpr int kNodeBits = 10;
static_assert(kHeapSize <= (1 << kNodeBits));

inline uint64_t HeapEntry(const TTreeNode* tree, const uint8_t* depth, int n) {
  return (uint64_t{tree[n].freq} << (8 + kNodeBits)) | (uint64_t{depth[n]} << kNodeBits) |
         static_cast<unsigned>(n);
}

inline int EntryNode(uint64_t entry) {
  return static_cast<int>(entry & ((1u << kNodeBits) - 1));
}

inline bool Smaller(uint64_t a, uint64_t b) {
  return (a >> kNodeBits) <= (b >> kNodeBits);
}

// Restores the heap order below position k, heap[1..len].
void SiftDown(uint64_t* heap, int len, int k) {
  const uint64_t v = heap[k];
  int j = k << 1;
  while (j <= len) {
    if (j < len && Smaller(heap[j + 1], heap[j])) j++;
    if (Smaller(v, heap[j])) break;
    heap[k] = heap[j];
    k = j;
    j <<= 1;
  }
  heap[k] = v;
}

}  // namespace

// Code lengths from the finished tree, limited to desc.max_length. Nodes are
// visited from the root down (heap[heap_max..] is sorted by frequency), so a
// parent's length is known before its children's. Overflowing leaves are
// repaired by moving leaves down from the deepest level that has room, and
// the lengths are then handed out again from the longest down in frequency
// order. Also adds the block's coded size to opt_len and static_len.
void TDeflateState::gen_bitlen(TTreeDesc& desc) {
  TTreeNode* tree = desc.dyn_tree;
  const int max_code = desc.max_code;
  const TTreeNode* stree = desc.static_tree;
  const int max_length = desc.max_length;
  int overflow = 0;
  for (int bits = 0; bits <= kMaxBits; ++bits) bl_count[bits] = 0;
  tree[heap[heap_max]].len = 0;
  int h;
  for (h = heap_max + 1; h < kHeapSize; ++h) {
    const int n = heap[h];
    int bits = tree[tree[n].dad].len + 1;
    if (bits > max_length) bits = max_length, overflow++;
    tree[n].len = static_cast<uint16_t>(bits);
    if (n > max_code) continue;  // not a leaf
    bl_count[bits]++;
    const int xbits = n >= desc.extra_base ? desc.extra_bits[n - desc.extra_base] : 0;
    const uint32_t f = tree[n].freq;
    opt_len += f * static_cast<uint32_t>(bits + xbits);
    if (stree) static_len += f * static_cast<uint32_t>(stree[n].len + xbits);
  }
  if (overflow == 0) return;
  do {
    int bits = max_length - 1;
    while (bl_count[bits] == 0) bits--;
    bl_count[bits]--;
    bl_count[bits + 1] += 2;
    bl_count[max_length]--;
    overflow -= 2;
  } while (overflow > 0);
  for (int bits = max_length; bits != 0; --bits) {
    int n = bl_count[bits];
    while (n != 0) {
      const int m = heap[--h];
      if (m > max_code) continue;
      if (tree[m].len != bits) {
        opt_len += static_cast<uint32_t>((bits - static_cast<int>(tree[m].len)) *
                                         static_cast<int>(tree[m].freq));
        tree[m].len = static_cast<uint16_t>(bits);
      }
      n--;
    }
  }
}

void TDeflateState::gen_codes(TTreeNode* tree, int max_code) {
  GenCodes(tree, max_code, bl_count);
}

void TDeflateState::build_tree(TTreeDesc& desc) {
  TTreeNode* tree = desc.dyn_tree;
  const TTreeNode* stree = desc.static_tree;
  const int elems = desc.elems;
  int max_code = -1;
  int node = elems;
  int leaves[kLCodes + 1];
  int heap_len = 0;
  for (int n = 0; n < elems; ++n) {
    if (tree[n].freq != 0) {
      leaves[++heap_len] = max_code = n;
      depth[n] = 0;
    } else {
      tree[n].len = 0;
    }
  }
  // A tree needs two codes at least: add codes of frequency 1 (RFC 1951
  // inflaters reject a single code of length 0). They cost nothing in the
  // size estimates, whence the corrections.
  while (heap_len < 2) {
    const int added = leaves[++heap_len] = max_code < 2 ? ++max_code : 0;
    tree[added].freq = 1;
    depth[added] = 0;
    opt_len--;
    if (stree) static_len -= stree[added].len;
  }
  desc.max_code = max_code;
  uint64_t queue[kLCodes + 1];
  for (int i = 1; i <= heap_len; ++i) queue[i] = HeapEntry(tree, depth, leaves[i]);
  for (int k = heap_len / 2; k >= 1; --k) SiftDown(queue, heap_len, k);
  // heap[heap_max..] receives all nodes sorted by frequency.
  heap_max = kHeapSize;
  do {
    const int n = EntryNode(queue[1]);  // least frequent
    queue[1] = queue[heap_len--];
    SiftDown(queue, heap_len, 1);
    const int m = EntryNode(queue[1]);  // next least frequent
    heap[--heap_max] = n;
    heap[--heap_max] = m;
    tree[node].freq = static_cast<uint16_t>(tree[n].freq + tree[m].freq);
    depth[node] = static_cast<uint8_t>((depth[n] >= depth[m] ? depth[n] : depth[m]) + 1);
    tree[n].dad = tree[m].dad = static_cast<uint16_t>(node);
    queue[1] = HeapEntry(tree, depth, node++);
    SiftDown(queue, heap_len, 1);
  } while (heap_len >= 2);
  heap[--heap_max] = EntryNode(queue[1]);
  gen_bitlen(desc);
  gen_codes(tree, max_code);
}

// Counts the code-length symbols that send_tree will use for this tree.
void TDeflateState::scan_tree(TTreeNode* tree, int max_code) {
  int prevlen = -1;
  int nextlen = tree[0].len;
  int count = 0;
  int max_count = 7, min_count = 4;
  if (nextlen == 0) max_count = 138, min_count = 3;
  tree[max_code + 1].len = 0xFFFF;  // guard: ends the last run
  for (int n = 0; n <= max_code; ++n) {
    const int curlen = nextlen;
    nextlen = tree[n + 1].len;
    if (++count < max_count && curlen == nextlen) continue;
    if (count < min_count) {
      bl_tree[curlen].freq = static_cast<uint16_t>(bl_tree[curlen].freq + count);
    } else if (curlen != 0) {
      if (curlen != prevlen) bl_tree[curlen].freq++;
      bl_tree[kRep3To6].freq++;
    } else if (count <= 10) {
      bl_tree[kRepZero3To10].freq++;
    } else {
      bl_tree[kRepZero11To138].freq++;
    }
    count = 0;
    prevlen = curlen;
    if (nextlen == 0) {
      max_count = 138, min_count = 3;
    } else if (curlen == nextlen) {
      max_count = 6, min_count = 3;
    } else {
      max_count = 7, min_count = 4;
    }
  }
}

// Sends the code lengths of one tree, run-length coded as scan_tree counted.
void TDeflateState::send_tree(const TTreeNode* tree, int max_code) {
  int prevlen = -1;
  int nextlen = tree[0].len;
  int count = 0;
  int max_count = 7, min_count = 4;
  if (nextlen == 0) max_count = 138, min_count = 3;
  for (int n = 0; n <= max_code; ++n) {
    const int curlen = nextlen;
    nextlen = tree[n + 1].len;  // the guard set by scan_tree ends the last run
    if (++count < max_count && curlen == nextlen) continue;
    if (count < min_count) {
      do send_code(curlen, bl_tree);
      while (--count != 0);
    } else if (curlen != 0) {
      if (curlen != prevlen) {
        send_code(curlen, bl_tree);
        count--;
      }
      send_code(kRep3To6, bl_tree);
      send_bits(count - 3, 2);
    } else if (count <= 10) {
      send_code(kRepZero3To10, bl_tree);
      send_bits(count - 3, 3);
    } else {
      send_code(kRepZero11To138, bl_tree);
      send_bits(count - 11, 7);
    }
    count = 0;
    prevlen = curlen;
    if (nextlen == 0) {
      max_count = 138, min_count = 3;
    } else if (curlen == nextlen) {
      max_count = 6, min_count = 3;
    } else {
      max_count = 7, min_count = 4;
    }
  }
}

// Builds the code-length tree; returns the index in kBlOrder of the last
// code-length code to send (at least 3, so that at least 4 are sent).
int TDeflateState::build_bl_tree() {
  scan_tree(dyn_ltree, l_desc.max_code);
  scan_tree(dyn_dtree, d_desc.max_code);
  build_tree(bl_desc);
  int max_blindex;
  for (max_blindex = kBlCodes - 1; max_blindex >= 3; --max_blindex)
    if (bl_tree[kBlOrder[max_blindex]].len != 0) break;
  opt_len += 3 * (max_blindex + 1) + 5 + 5 + 4;
  return max_blindex;
}

void TDeflateState::send_all_trees(int lcodes, int dcodes, int blcodes) {
  send_bits(lcodes - 257, 5);
  send_bits(dcodes - 1, 5);
  send_bits(blcodes - 4, 4);
  for (int rank = 0; rank < blcodes; ++rank) send_bits(bl_tree[kBlOrder[rank]].len, 3);
  send_tree(dyn_ltree, lcodes - 1);
  send_tree(dyn_dtree, dcodes - 1);
}

// Codes the buffered symbols of the block with the given trees. Hot loop:
// the bit buffer lives in locals; before each symbol its whole bytes go out
// as one 8-byte store (the bytes past them are written again later), which
// leaves at most 7 bits, room for the 48 bits of the longest match.
void TDeflateState::compress_block(const TTreeNode* ltree, const TTreeNode* dtree) {
  const TDeflateTables& t = kDeflateTables;
  uint64_t bits = bi_buf;
  unsigned count = bi_valid;
  unsigned out = outcnt;
  unsigned dx = 0;
  unsigned flag = 0;
  const auto put = [&bits, &count](unsigned value, unsigned length) {
    bits |= static_cast<uint64_t>(value) << count;
    count += length;
  };
  const auto drain = [&] {
    if (out + kOutBufSlack > kOutBufSize) {
      outcnt = out;
      flush_outbuf();
      out = 0;
    }
    std::memcpy(outbuf + out, &bits, sizeof bits);
    out += count >> 3;
    bits >>= count & ~7u;
    count &= 7;
  };
  for (unsigned lx = 0; lx < last_lit; ++lx) {
    drain();
    if ((lx & 7) == 0) flag = flag_buf[lx >> 3];
    const unsigned lc = l_buf[lx];
    if ((flag & 1) == 0) {
      put(ltree[lc].code, ltree[lc].len);
    } else {
      unsigned code = t.length_code[lc];
      put(ltree[code + kLiterals + 1].code, ltree[code + kLiterals + 1].len);
      put(lc - t.base_length[code], kExtraLBits[code]);
      const unsigned dist = d_buf[dx++];
      code = d_code(dist);
      put(dtree[code].code, dtree[code].len);
      put(dist - t.base_dist[code], kExtraDBits[code]);
    }
    flag >>= 1;
  }
  drain();
  bi_buf = bits;
  bi_valid = count;
  outcnt = out;
  send_code(kEndBlock, ltree);
}

// Ends the current block: picks its form, writes it and, at the end of the
// input, either marks it final and aligns the output to a byte or, when the
// stream goes on (sync_end), follows it with an empty stored block. buf is
// the block's input in the window, or null when the window has slid past its
// start (it can then be neither a stored block nor the whole-file store).
// Returns the compressed length in bytes so far.
uint64_t TDeflateState::flush_block(const uint8_t* buf, int64_t stored_len, bool end) {
  // The end of a piece that the stream goes on after is not the final block.
  const bool eof = end && !sync_end;
  flag_buf[last_flags] = flags;
  if (file_type == kUnknownType) set_file_type();
  build_tree(l_desc);
  build_tree(d_desc);
  const int max_blindex = build_bl_tree();
  int64_t opt_lenb = (static_cast<int64_t>(opt_len) + 3 + 7) >> 3;
  const int64_t static_lenb = (static_cast<int64_t>(static_len) + 3 + 7) >> 3;
  if (static_lenb <= opt_lenb) opt_lenb = static_lenb;

  if (stored_len <= opt_lenb && eof && compressed_len == 0 && buf != nullptr &&
      io->CanStoreWholeFile) {
    // Nothing of this file has been written: write the file itself.
    copy_block(buf, static_cast<uint32_t>(stored_len), false);
    compressed_len = static_cast<uint64_t>(stored_len) << 3;
    file_method = 0;
  } else if (stored_len + 4 <= opt_lenb && buf != nullptr) {
    send_bits((kStoredBlock << 1) + eof, 3);
    compressed_len = (compressed_len + 3 + 7) & ~uint64_t{7};
    compressed_len += static_cast<uint64_t>(stored_len + 4) << 3;
    copy_block(buf, static_cast<uint32_t>(stored_len), true);
  } else if (static_lenb == opt_lenb) {
    send_bits((kStaticTrees << 1) + eof, 3);
    compress_block(kDeflateTables.static_ltree.data(), kDeflateTables.static_dtree.data());
    compressed_len += 3 + static_len;
  } else {
    send_bits((kDynamicTrees << 1) + eof, 3);
    send_all_trees(l_desc.max_code + 1, d_desc.max_code + 1, max_blindex + 1);
    compress_block(dyn_ltree, dyn_dtree);
    compressed_len += 3 + opt_len;
  }
  init_block();
  if (end && sync_end) {
    // An empty stored block: the output ends on a byte boundary.
    send_bits(kStoredBlock << 1, 3);
    compressed_len = (compressed_len + 3 + 7) & ~uint64_t{7};
    compressed_len += 4 << 3;
    copy_block(nullptr, 0, true);
  }
  if (eof) {
    bi_windup();
    compressed_len += 7;
  }
  return compressed_len >> 3;
}

// Writes raw bytes on a byte boundary, after the length and its complement
// for a stored block. A stored block's input always lies in the window
// (block start not negative), so its length is below 65,536.
void TDeflateState::copy_block(const uint8_t* buf, uint32_t len, bool header) {
  bi_windup();
  if (header) {
    if (len > 0xFFFF) throw std::logic_error("stored block too long");
    put_byte(static_cast<uint8_t>(len));
    put_byte(static_cast<uint8_t>(len >> 8));
    put_byte(static_cast<uint8_t>(~len));
    put_byte(static_cast<uint8_t>(~len >> 8));
    flush_outbuf();
  }
  if (len > 0) io->WriteOutput(buf, len);
}

void TDeflateState::put_byte(uint8_t b) {
  if (outcnt == kOutBufSize) flush_outbuf();
  outbuf[outcnt++] = b;
}

// Writes the bits still in the bit buffer (as whole bytes) and then the
// output buffer.
void TDeflateState::bi_windup() {
  while (bi_valid > 0) {
    put_byte(static_cast<uint8_t>(bi_buf));
    bi_buf >>= 8;
    bi_valid = bi_valid > 8 ? bi_valid - 8 : 0;
  }
  bi_buf = 0;
  flush_outbuf();
}

void TDeflateState::flush_outbuf() {
  if (outcnt == 0) return;
  const unsigned count = outcnt;
  outcnt = 0;
  io->WriteOutput(outbuf, count);
}

}  // namespace tarvex
