#pragma once

#include <QVariant>

#include <mpv/client.h>

// Conversions between QVariant and mpv_node. A node built by toNode owns its memory through
// MpvNodeBuilder; nodes handed out by libmpv are read with fromNode and freed by the caller.
QVariant mpvNodeToVariant(const mpv_node *node);

class MpvNodeBuilder
{
public:
    explicit MpvNodeBuilder(const QVariant &value);
    ~MpvNodeBuilder();
    MpvNodeBuilder(const MpvNodeBuilder &) = delete;
    MpvNodeBuilder &operator=(const MpvNodeBuilder &) = delete;

    mpv_node *node() { return &m_node; }

private:
    mpv_node m_node{};
};
