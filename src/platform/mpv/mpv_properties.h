/*
 * Holds the libmpv property, option and command names as constexpr character arrays, grouped by
 * use: observed properties, other properties, options for creation or before an open, commands and
 * track selection values. Being inline constexpr, each name has one definition even though several
 * translation units include the header. The state snapshot passes the observed names to the engine
 * and compares incoming property names against the same constants, so both must spell a name
 * identically.
 */
#pragma once

// Names of the libmpv properties, options and commands the player uses, kept in one place so that
// the engine wrapper, the state snapshot and the video item agree on them.
namespace MpvName {

// Observed properties.
inline constexpr char timePos[] = "time-pos";
inline constexpr char duration[] = "duration";
inline constexpr char pause[] = "pause";
inline constexpr char pausedForCache[] = "paused-for-cache";
inline constexpr char eofReached[] = "eof-reached";
// Not among the properties that the state snapshot's constructor observes.
inline constexpr char idleActive[] = "idle-active";
inline constexpr char volume[] = "volume";
inline constexpr char mute[] = "mute";
inline constexpr char trackList[] = "track-list";
inline constexpr char playlist[] = "playlist";
inline constexpr char aid[] = "aid";
inline constexpr char sid[] = "sid";

// These names are not grouped with the observed properties above.
inline constexpr char demuxerCacheState[] = "demuxer-cache-state";
inline constexpr char streamRecord[] = "stream-record";

// Options set at creation or before an open.
inline constexpr char vo[] = "vo";
inline constexpr char ao[] = "ao";
inline constexpr char audioFallbackToNull[] = "audio-fallback-to-null";
inline constexpr char hwdec[] = "hwdec";
inline constexpr char idle[] = "idle";
inline constexpr char keepOpen[] = "keep-open";
inline constexpr char untimed[] = "untimed";
inline constexpr char aoNullUntimed[] = "ao-null-untimed";
inline constexpr char terminal[] = "terminal";
inline constexpr char inputDefaultBindings[] = "input-default-bindings";
inline constexpr char osc[] = "osc";
inline constexpr char ytdl[] = "ytdl";
inline constexpr char cache[] = "cache";
inline constexpr char cacheSecs[] = "cache-secs";
inline constexpr char cachePauseWait[] = "cache-pause-wait";
inline constexpr char demuxerMaxBytes[] = "demuxer-max-bytes";
inline constexpr char demuxerReadaheadSecs[] = "demuxer-readahead-secs";
inline constexpr char demuxerLavfAnalyzeDuration[] = "demuxer-lavf-analyzeduration";
inline constexpr char demuxerLavfProbesize[] = "demuxer-lavf-probesize";
inline constexpr char demuxerLavfProbeInfo[] = "demuxer-lavf-probe-info";
inline constexpr char demuxerLavfOAdd[] = "demuxer-lavf-o-add";
inline constexpr char videoSync[] = "video-sync";
inline constexpr char videoLatencyHacks[] = "video-latency-hacks";
inline constexpr char subFontSize[] = "sub-font-size";
inline constexpr char subColor[] = "sub-color";
inline constexpr char subBackColor[] = "sub-back-color";
inline constexpr char subBorderSize[] = "sub-border-size";
inline constexpr char subShadowOffset[] = "sub-shadow-offset";
inline constexpr char subMarginX[] = "sub-margin-x";
inline constexpr char subMarginY[] = "sub-margin-y";
inline constexpr char subAlignX[] = "sub-align-x";
inline constexpr char subAssForceStyle[] = "sub-ass-force-style";
inline constexpr char subVisibility[] = "sub-visibility";

// Commands.
inline constexpr char loadfile[] = "loadfile";
inline constexpr char seek[] = "seek";
inline constexpr char stop[] = "stop";

// Track selection values.
inline constexpr char trackAuto[] = "auto";
inline constexpr char trackNo[] = "no";

} // namespace MpvName
