/*
 * Keeps a sequence of heights in a treap ordered by position, where a node stands for a run of
 * equal entries and its place follows from the counts to its left. Changes cut the tree with
 * split() and put the parts back with join(), while lookups walk down from m_root by the cached
 * subtree totals. Nodes refer to each other by index into m_nodes, with -1 for no node, and freed
 * slots are reused through m_free. After a change to a node's children, run, height or estimate
 * flag, update() must run on it and then on its ancestors, from the bottom up.
 */
#include "layout/block_heights.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velmora {

BlockHeights::BlockHeights() = default;

double BlockHeights::total() const { return sumOf(m_root); }

int BlockHeights::estimatedCount() const { return estimatedIn(m_root); }

// The seed must not be 0, since shifts and xors would keep it 0 and give every node the same
// priority. From a nonzero seed it never becomes 0.
std::uint32_t BlockHeights::nextPriority()
{
    // xorshift32: cheap, and random enough to keep the tree balanced.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    return m_seed;
}

// Reads the children's cached totals, so they must be current already. A run of 3 at height 10
// over a left subtree of sum 5 and no right one gets sum 35.
void BlockHeights::update(int node)
{
    Node &n = m_nodes[node];
    n.count = n.run + count(n.left) + count(n.right);
    n.estimated = (n.isEstimate ? n.run : 0) + estimatedIn(n.left) + estimatedIn(n.right);
    n.sum = n.height * n.run + sumOf(n.left) + sumOf(n.right);
}

// May grow m_nodes, which invalidates references into it: take a Node & only after this call.
int BlockHeights::newNode(double height, bool estimated, int run)
{
    Node node;
    node.priority = nextPriority();
    node.height = height;
    node.isEstimate = estimated;
    node.run = run;
    int index;
    if (m_free.empty()) {
        index = static_cast<int>(m_nodes.size());
        m_nodes.push_back(node);
    } else {
        index = m_free.back();
        m_free.pop_back();
        m_nodes[index] = node;
    }
    update(index);
    return index;
}

void BlockHeights::freeTree(int node)
{
    // Iterative, so a deep tree does not exhaust the stack.
    std::vector<int> pending;
    if (node >= 0)
        pending.push_back(node);
    while (!pending.empty()) {
        const int n = pending.back();
        pending.pop_back();
        if (m_nodes[n].left >= 0)
            pending.push_back(m_nodes[n].left);
        if (m_nodes[n].right >= 0)
            pending.push_back(m_nodes[n].right);
        m_free.push_back(n);
    }
}

// `node` is passed by value, so a caller may name the same variable as input and output, as
// remove() and set() do with `right`.
void BlockHeights::split(int node, int leftCount, int &left, int &right)
{
    if (node < 0) {
        left = right = -1;
        return;
    }
    const int before = count(m_nodes[node].left);
    const int run = m_nodes[node].run;
    if (leftCount <= before) {
        // A local rather than the child field itself, because the recursion may add a node and
        // move m_nodes while the reference is still to be written.
        int subRight;
        split(m_nodes[node].left, leftCount, left, subRight);
        m_nodes[node].left = subRight;
        right = node;
        update(node);
    } else if (leftCount >= before + run) {
        int subLeft;
        // The right subtree counts from its own start: with 4 entries before and a run of 3, a cut
        // at 9 falls 2 entries into it.
        split(m_nodes[node].right, leftCount - before - run, subLeft, right);
        m_nodes[node].right = subLeft;
        left = node;
        update(node);
    } else {
        // The cut falls inside this node's run: the entries after it go to a
        // node of their own.
        const int keep = leftCount - before;
        // With 2 entries before, a run of 5 cut at 4 keeps 2 and leaves 3 for the new node. That
        // node has a fresh priority, so it can't simply take over the right subtree: merge() finds
        // its place.
        const int rest = newNode(m_nodes[node].height, m_nodes[node].isEstimate, run - keep);
        Node &n = m_nodes[node];
        const int subLeft = n.left;
        const int subRight = n.right;
        n.left = n.right = -1;
        n.run = keep;
        update(node);
        left = merge(subLeft, node);
        right = merge(rest, subRight);
    }
}

// All entries of `left` come before those of `right`. The root with the higher priority stays on
// top, which keeps the heap order that balances the tree.
int BlockHeights::merge(int left, int right)
{
    if (left < 0)
        return right;
    if (right < 0)
        return left;
    if (m_nodes[left].priority > m_nodes[right].priority) {
        const int merged = merge(m_nodes[left].right, right);
        m_nodes[left].right = merged;
        update(left);
        return left;
    }
    const int merged = merge(left, m_nodes[right].left);
    m_nodes[right].left = merged;
    update(right);
    return right;
}

int BlockHeights::edgeNode(int node, bool last) const
{
    if (node < 0)
        return -1;
    for (;;) {
        const int next = last ? m_nodes[node].right : m_nodes[node].left;
        if (next < 0)
            return node;
        node = next;
    }
}

int BlockHeights::join(int left, int right)
{
    const int last = edgeNode(left, true);
    const int first = edgeNode(right, false);
    // Heights are compared exactly, so entries differing by a rounding error stay in separate
    // nodes.
    if (last < 0 || first < 0 || m_nodes[last].height != m_nodes[first].height
        || m_nodes[last].isEstimate != m_nodes[first].isEstimate)
        return merge(left, right);
    // The first node of `right` goes, its entries joining the last of `left`.
    int firstNode;
    // The cut falls on the end of the first run, so this takes off exactly one node and creates
    // none.
    split(right, m_nodes[first].run, firstNode, right);
    growLastRun(left, m_nodes[firstNode].run);
    freeTree(firstNode);
    return merge(left, right);
}

void BlockHeights::growLastRun(int node, int entries)
{
    // Down the right spine to the last node, and its ancestors count them on
    // the way back up.
    if (m_nodes[node].right >= 0)
        growLastRun(m_nodes[node].right, entries);
    else
        m_nodes[node].run += entries;
    update(node);
}

void BlockHeights::insert(int index, int entries, double height, bool estimated)
{
    assert(index >= 0 && index <= size() && entries >= 0);
    if (entries == 0)
        return;
    int left, right;
    split(m_root, index, left, right);
    // Joining at both ends keeps neighbouring nodes from being alike. Inserting 1 like entry at 4
    // in a run of 10 cuts it into 4 and 6, then restores one node of 11.
    m_root = join(join(left, newNode(height, estimated, entries)), right);
}

void BlockHeights::remove(int index, int entries)
{
    assert(index >= 0 && entries >= 0 && index + entries <= size());
    if (entries == 0)
        return;
    int left, middle, right;
    split(m_root, index, left, right);
    split(right, entries, middle, right);
    freeTree(middle);
    m_root = join(left, right);
}

void BlockHeights::clear()
{
    m_nodes.clear();
    // The free indices point into m_nodes and must go with it, or newNode() would write past its
    // end.
    m_free.clear();
    m_root = -1;
}

void BlockHeights::set(int index, double height, bool estimated)
{
    assert(index >= 0 && index < size());
    const Node &holder = m_nodes[nodeAt(index)];
    // Saves the splits and joins when nothing changes. `holder` must not be used after them, as
    // split() may move m_nodes.
    if (holder.height == height && holder.isEstimate == estimated)
        return;
    int left, middle, right;
    split(m_root, index, left, right);
    split(right, 1, middle, right);
    // One entry always sits in a single node of run 1, so it can be changed without touching its
    // neighbours.
    m_nodes[middle].height = height;
    m_nodes[middle].isEstimate = estimated;
    update(middle);
    m_root = join(join(left, middle), right);
}

int BlockHeights::nodeAt(int index) const
{
    assert(index >= 0 && index < size());
    int node = m_root;
    for (;;) {
        const Node &n = m_nodes[node];
        const int before = count(n.left);
        if (index < before) {
            node = n.left;
        } else if (index < before + n.run) {
            return node;
        } else {
            // From here on the index counts from the start of the right subtree.
            index -= before + n.run;
            node = n.right;
        }
    }
}

double BlockHeights::height(int index) const
{
    return m_nodes[nodeAt(index)].height;
}

bool BlockHeights::isEstimated(int index) const
{
    return m_nodes[nodeAt(index)].isEstimate;
}

double BlockHeights::offsetOf(int index) const
{
    assert(index >= 0 && index <= size());
    double offset = 0;
    int node = m_root;
    while (node >= 0) {
        const Node &n = m_nodes[node];
        const int before = count(n.left);
        if (index <= before) {
            node = n.left;
        } else if (index < before + n.run) {
            // With 2 entries of sum 30 before a run of height 20, index 4 gives 30 + 20 * 2 = 70.
            return offset + sumOf(n.left) + n.height * (index - before);
        } else {
            offset += sumOf(n.left) + n.height * n.run;
            index -= before + n.run;
            node = n.right;
        }
    }
    return offset;
}

int BlockHeights::indexAt(double offset) const
{
    if (m_root < 0)
        return -1;
    int index = 0;
    int node = m_root;
    for (;;) {
        const Node &n = m_nodes[node];
        const double leftSum = sumOf(n.left);
        const double own = n.height * n.run;
        // An offset before the start runs out of left children and ends at the first node, where
        // the clamp below gives entry 0.
        if (offset < leftSum && n.left >= 0) {
            node = n.left;
        } else if (offset < leftSum + own || n.right < 0) {
            // The entry of the run whose span holds the offset (the last one
            // past the end, the first before the start).
            int k = n.run - 1;
            if (offset < leftSum + own) {
                // In a run of 4 at height 25 starting at 50, offset 110 gives floor(60 / 25) = 2,
                // the entry from 100 to 125. The height test avoids dividing by zero.
                k = n.height > 0 ? int(std::clamp(std::floor((offset - leftSum) / n.height), 0.0, double(n.run - 1)))
                                 : 0;
                // Division may round across an entry's edge: the products are exact.
                while (k > 0 && leftSum + n.height * k > offset)
                    --k;
                while (k < n.run - 1 && leftSum + n.height * (k + 1) <= offset)
                    ++k;
            }
            return std::min(index + count(n.left) + k, size() - 1);
        } else {
            offset -= leftSum + own;
            index += count(n.left) + n.run;
            node = n.right;
        }
    }
}

// `base` is the index of the subtree's first entry in the whole sequence, and so is the result.
int BlockHeights::firstEstimated(int node, int base, int from) const
{
    // Subtrees with no estimate, or lying wholly before `from`, are skipped, so
    // the walk follows at most the path to `from` and one path down.
    if (node < 0 || m_nodes[node].estimated == 0 || base + m_nodes[node].count <= from)
        return -1;
    const Node &n = m_nodes[node];
    const int inLeft = firstEstimated(n.left, base, from);
    if (inLeft >= 0)
        return inLeft;
    const int self = base + count(n.left);
    // The run may begin before `from`: one of 5 entries starting at 10 answers 12 when asked from
    // 12.
    if (n.isEstimate && self + n.run > from)
        return std::max(self, from);
    return firstEstimated(n.right, self + n.run, from);
}

int BlockHeights::nextEstimated(int from) const
{
    // A negative `from` searches from the start; one at or past size() gives -1.
    return firstEstimated(m_root, 0, std::max(from, 0));
}

} // namespace velmora
