#pragma once
#include "engine/core/object/object.h"

// A tree of nodes that each carry an object. A tree owns its root while
// mbOwnRoot is set; a node, by its flags, owns its object, its following
// siblings and its first child, so deleting the root deletes the whole tree.
// The back links (mpBack, mpParent) own nothing.
class KxTree : public KxObject {
    KX_DTI_DECLARE(KxTree)

public:
    class Node : public KxObject {
        KX_DTI_DECLARE(Node)

    public:
        Node() = default;
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        // The object and the links; the back links carry KX_PROP_REFERENCE.
        void registerProperties(KxPropertyList* list) override;

        KxObject* mpObject = nullptr;
        Node* mpNext = nullptr;
        Node* mpBack = nullptr;
        Node* mpParent = nullptr;
        Node* mpChild = nullptr;
        bool mbDeleteObject = true;
        bool mbDeleteChild = true;
        bool mbDeleteNext = true;
    };

    KxTree() = default;
    ~KxTree() override;
    KxTree(const KxTree&) = delete;
    KxTree& operator=(const KxTree&) = delete;

    void registerProperties(KxPropertyList* list) override;

    Node* mpRoot = nullptr;
    bool mbOwnRoot = true;
};
