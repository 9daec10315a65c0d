#include "host/view/chip_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/view/font.h"
#include "host/view/inks.h"
#include "machine/opl2/registers.h"
#include "machine/opl2/tables.h"

namespace host {

namespace {

namespace opl2 = machine::opl2;
namespace ym3812 = platform::ym3812;
using opl2::EnvelopeState;

constexpr int kLine = font::kGlyphHeight;
constexpr int kChar = font::kGlyphWidth;

std::uint8_t reg(const ChipState& chip, unsigned address) { return chip.registers[address & 0xFF]; }

std::uint8_t operator_offset(int channel, bool carrier) {
    return static_cast<std::uint8_t>(ym3812::kModulatorOffsets[static_cast<std::size_t>(channel)] +
                                     (carrier ? ym3812::kCarrier : 0));
}

struct Pitch {
    std::uint16_t fnum;
    std::uint8_t block;
    bool key_on;
};

Pitch pitch_of(const ChipState& chip, int channel) {
    const opl2::RegA0 a0{reg(chip, ym3812::kFnumLow + static_cast<unsigned>(channel))};
    const opl2::RegB0 b0{reg(chip, ym3812::kKeyOnBlockFnum + static_cast<unsigned>(channel))};
    return {static_cast<std::uint16_t>(b0.fnum_high() << 8 | a0.fnum_low()), b0.block(),
            b0.key_on()};
}

// A row of the channel view: one channel, or one drum of rhythm mode.
struct VoiceRow {
    const char* label;
    int voice;
    int channel;   // whose pitch it plays at
    int slots[2];  // its operators; -1 for none
    bool key_on;
};

const char* stage_letter(EnvelopeState stage) {
    switch (stage) {
        case EnvelopeState::attack: return "A";
        case EnvelopeState::decay: return "D";
        case EnvelopeState::sustain: return "S";
        case EnvelopeState::release: return "R";
    }
    return "?";
}

std::uint8_t stage_ink(EnvelopeState stage) {
    switch (stage) {
        case EnvelopeState::attack: return ink::kAttack;
        case EnvelopeState::decay: return ink::kDecay;
        case EnvelopeState::sustain: return ink::kSustain;
        case EnvelopeState::release: return ink::kRelease;
    }
    return ink::kText;
}

// The envelope's level as a bar as long as the operator is loud: full at 0, none at 511.
void draw_envelope(Canvas& canvas, int x, int y, const ChipState::Envelope& envelope) {
    constexpr int kBar = 56;
    canvas.text(x, y, stage_letter(envelope.stage), stage_ink(envelope.stage));
    const int bar_y = y + kLine / 2 - 3;
    canvas.fill({x + kChar + 2, bar_y, kBar, 6}, ink::kBarTrack);
    const int loud = (opl2::EnvelopeGenerator::kSilent - envelope.level) * kBar /
                     opl2::EnvelopeGenerator::kSilent;
    canvas.fill({x + kChar + 2, bar_y, loud, 6}, stage_ink(envelope.stage));
}

void draw_scope(Canvas& canvas, Rect area, std::span<const std::int16_t> history) {
    const int middle = area.y + area.height / 2;
    canvas.fill({area.x, middle, area.width, 1}, ink::kScopeAxis);
    const std::size_t start = scope_start(history);
    // Each scope is as tall as its own loudest sample in the window, as a tracker's are,
    // so that a quiet voice still shows its shape; but never for less than a whisper,
    // which would only magnify the last bits.
    constexpr int kQuietest = 128;
    int full_scale = kQuietest;
    for (std::size_t i = start; i < start + kScopeWindow && i < history.size(); ++i)
        full_scale = std::max(full_scale, std::abs(int{history[i]}));
    const int half = std::max(area.height / 2 - 1, 1);
    int previous = middle;
    for (int x = 0; x < area.width; ++x) {
        // Each column shows the samples it covers, from the lowest to the highest.
        const std::size_t from = start + static_cast<std::size_t>(x) * kScopeWindow /
                                             static_cast<std::size_t>(area.width);
        const std::size_t to =
            std::max(from + 1, start + static_cast<std::size_t>(x + 1) * kScopeWindow /
                                           static_cast<std::size_t>(area.width));
        int low = previous, high = previous;
        for (std::size_t i = from; i < to && i < history.size(); ++i) {
            const int y = middle - std::clamp(int{history[i]} * half / full_scale, -half, half);
            low = std::min(low, y);
            high = std::max(high, y);
            previous = y;
        }
        canvas.vertical(area.x + x, low, high, ink::kScope);
    }
}

void draw_row(const ChipState& chip, Canvas& canvas, Rect area, const VoiceRow& row) {
    const int y = area.y + (area.height - kLine) / 2;
    const bool muted = (chip.muted_channels >> row.channel & 1u) != 0;
    canvas.text(area.x, y, row.label, muted ? ink::kMuted : ink::kText);
    canvas.fill({area.x + 3 * kChar, y + 3, 9, 9}, row.key_on ? ink::kKeyOn : ink::kKeyOff);
    const Pitch pitch = pitch_of(chip, row.channel);
    const NoteName note = note_name(pitch.fnum, pitch.block);
    canvas.text(area.x + 5 * kChar, y, note.name, row.key_on ? ink::kText : ink::kDim);
    if (pitch.fnum != 0) {
        char cents[8];
        std::snprintf(cents, sizeof cents, "%+d", note.cents);
        canvas.text(area.x + 9 * kChar, y, cents, ink::kDim);
    }
    int x = area.x + 13 * kChar;
    for (const int slot : row.slots) {
        if (slot >= 0) draw_envelope(canvas, x, y, chip.envelopes[static_cast<std::size_t>(slot)]);
        x += 9 * kChar;
    }
    if (!chip.have_voices) return;
    const Rect scope{x, area.y + 1, area.x + area.width - x, area.height - 2};
    if (scope.width > 8)
        draw_scope(canvas, scope, chip.history[static_cast<std::size_t>(row.voice)]);
}

// A cell of the register page: its value in hex, lit if written in the last frame.
class RegisterLine {
public:
    RegisterLine(const ChipState& chip, Canvas& canvas, int x, int y)
        : chip_(chip), canvas_(canvas), x_(x), y_(y) {}
    void text(int column, const std::string& s, std::uint8_t ink = ink::kText) {
        canvas_.text(x_ + column * kChar, y_, s, ink);
    }
    void value(int column, unsigned address) {
        if (chip_.written[address & 0xFF])
            canvas_.fill({x_ + column * kChar - 1, y_, 2 * kChar + 2, kLine}, ink::kWritten);
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", reg(chip_, address));
        canvas_.text(x_ + column * kChar, y_, hex, ink::kText);
    }
    // "NAME=VV", the name dim.
    void named(int column, unsigned address) {
        char name[4];
        std::snprintf(name, sizeof name, "%02X", address & 0xFF);
        text(column, name, ink::kDim);
        text(column + 2, "=", ink::kDim);
        value(column + 3, address);
    }

private:
    const ChipState& chip_;
    Canvas& canvas_;
    int x_, y_;
};

std::string number(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%*d", width, value);
    return text;
}
const char* on_off(bool on) { return on ? "on" : "off"; }

std::string multiplier(std::uint8_t mult) {
    const int twice = opl2::kMultiplierTimesTwo[mult];
    return twice == 1 ? "x0.5" : "x" + std::to_string(twice / 2);
}

}  // namespace

void ChipWatch::on_write(std::uint8_t reg, std::uint8_t value) {
    state_.registers[reg] = value;
    writing_[reg] = true;
}

void ChipWatch::on_voices(const opl2::VoiceSamples& voices) {
    for (std::size_t v = 0; v < voices.size(); ++v) {
        auto& kept = state_.history[v];
        const std::span<const std::int16_t> fresh(voices[v]);
        const std::size_t n = std::min(fresh.size(), kept.size());
        std::move(kept.begin() + static_cast<std::ptrdiff_t>(n), kept.end(), kept.begin());
        std::copy(fresh.end() - static_cast<std::ptrdiff_t>(n), fresh.end(),
                  kept.end() - static_cast<std::ptrdiff_t>(n));
    }
    state_.have_voices = true;
}

void ChipWatch::end_frame(const opl2::Synth& synth) {
    for (int slot = 0; slot < static_cast<int>(state_.envelopes.size()); ++slot) {
        const opl2::EnvelopeGenerator& envelope = synth.slot(slot).envelope;
        state_.envelopes[static_cast<std::size_t>(slot)] = {envelope.state(), envelope.level()};
    }
    state_.written = writing_;
    writing_.fill(false);
}

NoteName note_name(std::uint16_t fnum, std::uint8_t block) {
    if (fnum == 0) return {"---", 0};
    // The chip's frequency is F-number x 49,716 Hz / 2^(20 - block).
    const double hz = fnum * (3'579'545.0 / 72.0) / std::ldexp(1.0, 20 - block);
    const double semitones = 69.0 + 12.0 * std::log2(hz / 440.0);
    const long nearest = std::lround(semitones);
    static constexpr const char* kNames[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                             "F#", "G-", "G#", "A-", "A#", "B-"};
    const long in_octave = (nearest % 12 + 12) % 12;
    const long octave = (nearest - in_octave) / 12 - 1;
    NoteName note;
    note.name = std::string(kNames[in_octave]) + std::to_string(octave);
    note.cents = static_cast<int>(std::lround((semitones - static_cast<double>(nearest)) * 100.0));
    return note;
}

std::size_t scope_start(std::span<const std::int16_t> history) {
    if (history.size() <= kScopeWindow) return 0;
    const std::size_t latest = history.size() - kScopeWindow;
    for (std::size_t i = latest; i > 0; --i)
        if (history[i - 1] < 0 && history[i] >= 0) return i;
    return latest;
}

void draw_channels(const ChipState& chip, Canvas& canvas, Rect area) {
    const opl2::RegBD bd{reg(chip, ym3812::kDepthRhythm)};
    const bool rhythm = bd.rhythm_mode();
    std::vector<VoiceRow> rows;
    static constexpr const char* kLabels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const int melodic = rhythm ? 6 : opl2::kChannels;
    for (int c = 0; c < melodic; ++c)
        rows.push_back({kLabels[c],
                        c,
                        c,
                        {opl2::modulator_slot(c), opl2::carrier_slot(c)},
                        pitch_of(chip, c).key_on});
    if (rhythm) {
        rows.push_back({"BD", opl2::kBassDrum, 6, {12, 15}, bd.bass_drum()});
        rows.push_back({"HH", opl2::kHiHat, 7, {13, -1}, bd.hi_hat()});
        rows.push_back({"SD", opl2::kSnareDrum, 7, {16, -1}, bd.snare_drum()});
        rows.push_back({"TT", opl2::kTomTom, 8, {14, -1}, bd.tom_tom()});
        rows.push_back({"TC", opl2::kTopCymbal, 8, {17, -1}, bd.top_cymbal()});
    }
    const int count = static_cast<int>(rows.size());
    for (int i = 0; i < count; ++i) {
        const int top = area.y + i * area.height / count;
        const int bottom = area.y + (i + 1) * area.height / count;
        draw_row(chip, canvas, {area.x, top, area.width, bottom - top},
                 rows[static_cast<std::size_t>(i)]);
    }
}

void draw_registers(const ChipState& chip, Canvas& canvas, Rect area) {
    int y = area.y;
    const auto line = [&] {
        RegisterLine l(chip, canvas, area.x, y);
        y += kLine;
        return l;
    };
    {
        RegisterLine l = line();
        const opl2::Reg01 r01{reg(chip, ym3812::kTest)};
        const opl2::Reg04 r04{reg(chip, ym3812::kTimerControl)};
        const opl2::Reg08 r08{reg(chip, ym3812::kCsmNoteSelect)};
        l.named(0, ym3812::kTest);
        l.text(6, std::string("WSE ") + on_off(r01.waveform_select_enable()));
        l.named(14, ym3812::kTimer1);
        l.named(21, ym3812::kTimer2);
        l.named(28, ym3812::kTimerControl);
        l.text(34, std::string("ST1 ") + on_off(r04.start_timer1()) + " ST2 " +
                       on_off(r04.start_timer2()) + " MASK1 " + on_off(r04.mask_timer1()) +
                       " MASK2 " + on_off(r04.mask_timer2()));
        l.named(74, ym3812::kCsmNoteSelect);
        l.text(80, std::string("CSM ") + on_off(r08.csm()) + " NTS " + on_off(r08.note_select()));
    }
    {
        RegisterLine l = line();
        const opl2::RegBD bd{reg(chip, ym3812::kDepthRhythm)};
        l.named(0, ym3812::kDepthRhythm);
        l.text(6, std::string("DAM ") + (bd.deep_tremolo() ? "4.8 dB" : "1 dB") + "  DVB " +
                      (bd.deep_vibrato() ? "14 cents" : "7 cents") + "  RHY " +
                      on_off(bd.rhythm_mode()) + "  BD " + on_off(bd.bass_drum()) + " SD " +
                      on_off(bd.snare_drum()) + " TOM " + on_off(bd.tom_tom()) + " TC " +
                      on_off(bd.top_cymbal()) + " HH " + on_off(bd.hi_hat()));
    }
    // Each table's heading is made with the widths of its columns.
    y += kLine / 2;
    char text[96];
    std::snprintf(text, sizeof text, "ch  A0 B0 C0 %6s %5s %4s %3s  %s", "F-num", "block", "key",
                  "FB", "CNT");
    line().text(0, text, ink::kTitle);
    for (int c = 0; c < opl2::kChannels; ++c) {
        RegisterLine l = line();
        const auto channel = static_cast<unsigned>(c);
        const Pitch pitch = pitch_of(chip, c);
        const opl2::RegC0 c0{reg(chip, ym3812::kFeedbackConnection + channel)};
        l.text(0, number(c + 1, 2));
        l.value(4, ym3812::kFnumLow + channel);
        l.value(7, ym3812::kKeyOnBlockFnum + channel);
        l.value(10, ym3812::kFeedbackConnection + channel);
        std::snprintf(text, sizeof text, "%6u %5u %4s %3u  %s", pitch.fnum, pitch.block,
                      on_off(pitch.key_on), c0.feedback(), c0.additive() ? "additive" : "FM");
        l.text(13, text);
    }
    y += kLine / 2;
    constexpr const char* kOperatorColumns = "%3s%3s%3s%3s %3s %3s %5s %3s %3s %3s %3s %3s";
    std::snprintf(text, sizeof text, kOperatorColumns, "AR", "DR", "SL", "RR", "TL", "KSL", "MULT",
                  "KSR", "EGT", "VIB", "AM", "WS");
    line().text(0, std::string("ch op  20 40 60 80 E0 ") + text, ink::kTitle);
    for (int c = 0; c < opl2::kChannels; ++c)
        for (const bool carrier : {false, true}) {
            RegisterLine l = line();
            const unsigned offset = operator_offset(c, carrier);
            const opl2::Reg20 r20{reg(chip, ym3812::kAmVibEgKsrMult + offset)};
            const opl2::Reg40 r40{reg(chip, ym3812::kKslTotalLevel + offset)};
            const opl2::Reg60 r60{reg(chip, ym3812::kAttackDecay + offset)};
            const opl2::Reg80 r80{reg(chip, ym3812::kSustainRelease + offset)};
            const opl2::RegE0 rE0{reg(chip, ym3812::kWaveSelect + offset)};
            l.text(0, number(c + 1, 2) + (carrier ? "  2" : "  1"));
            int column = 7;
            for (const unsigned base :
                 {ym3812::kAmVibEgKsrMult, ym3812::kKslTotalLevel, ym3812::kAttackDecay,
                  ym3812::kSustainRelease, ym3812::kWaveSelect}) {
                l.value(column, base + offset);
                column += 3;
            }
            const auto n = [](unsigned v) { return std::to_string(v); };
            std::snprintf(text, sizeof text, kOperatorColumns, n(r60.attack_rate()).c_str(),
                          n(r60.decay_rate()).c_str(), n(r80.sustain_level()).c_str(),
                          n(r80.release_rate()).c_str(), n(r40.total_level()).c_str(),
                          n(r40.key_scale_level()).c_str(), multiplier(r20.multiplier()).c_str(),
                          on_off(r20.key_scale_rate()), on_off(r20.sustained()),
                          on_off(r20.vibrato()), on_off(r20.tremolo()), n(rE0.waveform()).c_str());
            l.text(22, text);
        }
}

std::string muted_line(std::uint16_t muted_channels) {
    const unsigned all = (1u << opl2::kChannels) - 1;
    const unsigned muted = muted_channels & all;
    if (muted == 0) return "";
    const unsigned heard = all & ~muted;
    if (heard != 0 && (heard & (heard - 1)) == 0) {
        int c = 0;
        while ((heard >> c & 1u) == 0) ++c;
        return "solo " + std::to_string(c + 1);
    }
    std::string line = "muted";
    for (int c = 0; c < opl2::kChannels; ++c)
        if (muted >> c & 1u) line += " " + std::to_string(c + 1);
    return line;
}

}  // namespace host
