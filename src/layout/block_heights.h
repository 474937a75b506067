#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

/// The heights of a document's blocks, in block order, with prefix sums.
/// An implicit treap (a randomised balanced tree keyed by position) of runs
/// of equal entries, so finding the block at a y offset, the offset of a
/// block, changing one height and inserting or removing a run of blocks all
/// cost O(log n). Each height is either exact (the block was laid out) or an
/// estimate; the tree also finds the next estimated one. Neighbouring blocks
/// of one height (empty or one-line paragraphs, mostly) share a node, before
/// they are laid out and after: a million empty paragraphs take a few nodes.
class BlockHeights
{
public:
    BlockHeights();

    int size() const { return count(m_root); }
    /// The sum of all heights.
    double total() const;
    /// How many heights are estimates.
    int estimatedCount() const;

    /// Inserts `count` entries of the same height before `index`.
    void insert(int index, int count, double height, bool estimated);
    /// Removes `count` entries from `index` on.
    void remove(int index, int count);
    void clear();

    void set(int index, double height, bool estimated);
    double height(int index) const;
    bool isEstimated(int index) const;

    /// The sum of the heights before `index` (0 <= index <= size()).
    double offsetOf(int index) const;
    /// The entry whose span [offsetOf(i), offsetOf(i + 1)) holds `offset`;
    /// 0 for offsets before the start, size() - 1 past the end, -1 when empty.
    int indexAt(double offset) const;
    /// The first estimated entry at or after `from`, or -1.
    int nextEstimated(int from) const;

private:
    struct Node
    {
        int left = -1;
        int right = -1;
        std::uint32_t priority = 0;
        int run = 1;           // entries in this node, all alike
        int count = 1;         // entries in this subtree
        int estimated = 0;     // estimated entries in this subtree
        double height = 0;     // each of this node's entries
        double sum = 0;        // heights of this subtree
        bool isEstimate = false;
    };

    int count(int node) const { return node < 0 ? 0 : m_nodes[node].count; }
    /// The node holding entry index.
    int nodeAt(int index) const;
    int estimatedIn(int node) const { return node < 0 ? 0 : m_nodes[node].estimated; }
    double sumOf(int node) const { return node < 0 ? 0.0 : m_nodes[node].sum; }
    void update(int node);
    int newNode(double height, bool estimated, int run);
    void freeTree(int node);
    /// Splits `node` into its first `leftCount` entries and the rest (a run
    /// cut across becomes two nodes).
    void split(int node, int leftCount, int &left, int &right);
    int merge(int left, int right);
    /// Merges, joining the last run of `left` and the first of `right` into
    /// one node if their entries are alike.
    int join(int left, int right);
    /// Adds `entries` to the run of the tree's last node.
    void growLastRun(int node, int entries);
    /// The tree's first node (or last, `last`), or -1.
    int edgeNode(int node, bool last) const;
    std::uint32_t nextPriority();
    int firstEstimated(int node, int base, int from) const;

    std::vector<Node> m_nodes;
    std::vector<int> m_free;
    int m_root = -1;
    std::uint32_t m_seed = 0x9e3779b9u;
};

} // namespace velmora
