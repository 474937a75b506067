#include "layout/block_heights.h"

#include <algorithm>
#include <cassert>

namespace velmora {

BlockHeights::BlockHeights() = default;

double BlockHeights::total() const { return sumOf(m_root); }

int BlockHeights::estimatedCount() const { return estimatedIn(m_root); }

std::uint32_t BlockHeights::nextPriority()
{
    // xorshift32: cheap, and random enough to keep the tree balanced.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    return m_seed;
}

void BlockHeights::update(int node)
{
    Node &n = m_nodes[node];
    n.count = 1 + count(n.left) + count(n.right);
    n.estimated = (n.isEstimate ? 1 : 0) + estimatedIn(n.left) + estimatedIn(n.right);
    n.sum = n.height + sumOf(n.left) + sumOf(n.right);
}

int BlockHeights::newNode(double height, bool estimated)
{
    Node node;
    node.priority = nextPriority();
    node.height = height;
    node.isEstimate = estimated;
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
    // Iterative, so a long run does not exhaust the stack.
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

void BlockHeights::split(int node, int leftCount, int &left, int &right)
{
    if (node < 0) {
        left = right = -1;
        return;
    }
    Node &n = m_nodes[node];
    if (count(n.left) >= leftCount) {
        int subRight;
        split(n.left, leftCount, left, subRight);
        m_nodes[node].left = subRight;
        right = node;
    } else {
        int subLeft;
        split(n.right, leftCount - count(n.left) - 1, subLeft, right);
        m_nodes[node].right = subLeft;
        left = node;
    }
    update(node);
}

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

int BlockHeights::build(int entries, double height, bool estimated)
{
    // Cartesian-tree construction over random priorities: the nodes come in
    // order, and a stack holds the right spine of the tree built so far.
    std::vector<int> spine;
    // Room for the new nodes at once: a long run would otherwise have the
    // nodes copied over and over as the vector grows. Still at least doubled,
    // so that many short runs cost no more than growing one by one.
    if (std::size_t(entries) > m_free.size()) {
        const std::size_t needed = m_nodes.size() + (entries - m_free.size());
        if (needed > m_nodes.capacity())
            m_nodes.reserve(std::max(needed, 2 * m_nodes.capacity()));
    }
    for (int i = 0; i < entries; ++i) {
        const int node = newNode(height, estimated);
        int last = -1;
        while (!spine.empty() && m_nodes[spine.back()].priority < m_nodes[node].priority) {
            last = spine.back();
            spine.pop_back();
            update(last);
        }
        m_nodes[node].left = last;
        if (!spine.empty())
            m_nodes[spine.back()].right = node;
        spine.push_back(node);
    }
    for (auto it = spine.rbegin(); it != spine.rend(); ++it)
        update(*it);
    return spine.empty() ? -1 : spine.front();
}

void BlockHeights::insert(int index, int entries, double height, bool estimated)
{
    assert(index >= 0 && index <= size() && entries >= 0);
    if (entries == 0)
        return;
    int left, right;
    split(m_root, index, left, right);
    m_root = merge(merge(left, build(entries, height, estimated)), right);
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
    m_root = merge(left, right);
}

void BlockHeights::clear()
{
    m_nodes.clear();
    m_free.clear();
    m_root = -1;
}

void BlockHeights::set(int index, double height, bool estimated)
{
    assert(index >= 0 && index < size());
    setIn(m_root, index, height, estimated);
}

void BlockHeights::setIn(int node, int index, double height, bool estimated)
{
    const int leftCount = count(m_nodes[node].left);
    if (index < leftCount) {
        setIn(m_nodes[node].left, index, height, estimated);
    } else if (index == leftCount) {
        m_nodes[node].height = height;
        m_nodes[node].isEstimate = estimated;
    } else {
        setIn(m_nodes[node].right, index - leftCount - 1, height, estimated);
    }
    update(node);
}

int BlockHeights::nodeAt(int index) const
{
    assert(index >= 0 && index < size());
    int node = m_root;
    for (;;) {
        const int leftCount = count(m_nodes[node].left);
        if (index < leftCount) {
            node = m_nodes[node].left;
        } else if (index == leftCount) {
            return node;
        } else {
            index -= leftCount + 1;
            node = m_nodes[node].right;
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
        const int leftCount = count(n.left);
        if (index <= leftCount) {
            node = n.left;
        } else {
            offset += sumOf(n.left) + n.height;
            index -= leftCount + 1;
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
        if (offset < leftSum && n.left >= 0) {
            node = n.left;
        } else if (offset < leftSum + n.height || n.right < 0) {
            return std::min(index + count(n.left), size() - 1);
        } else {
            offset -= leftSum + n.height;
            index += count(n.left) + 1;
            node = n.right;
        }
    }
}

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
    if (n.isEstimate && self >= from)
        return self;
    return firstEstimated(n.right, self + 1, from);
}

int BlockHeights::nextEstimated(int from) const
{
    return firstEstimated(m_root, 0, std::max(from, 0));
}

} // namespace velmora
