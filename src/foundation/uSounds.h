#pragma once

// The program's beep signals: short sequences of plain tones, played synchronously in the
// calling thread through the tone sink in use.

#include <QList>
#include <QMutex>

#include <memory>

struct Tone {
    int hz = 0;
    int ms = 0;
    bool operator==(const Tone &) const = default;
};

class ToneSink {
public:
    virtual ~ToneSink() = default;
    // Plays the tones one after the other and returns when they have sounded.
    virtual void play(const QList<Tone> &tones) = 0;
};

// Sine tones on the default ALSA device, with short fades so that they do not click.
// Without a sound device it plays nothing, silently.
class AlsaToneSink : public ToneSink {
public:
    void play(const QList<Tone> &tones) override;
};

class NullToneSink : public ToneSink {
public:
    void play(const QList<Tone> &) override {}
};

// Keeps what it was asked to play (tests).
class RecordingToneSink : public ToneSink {
public:
    void play(const QList<Tone> &tones) override;
    QList<QList<Tone>> played() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<QList<Tone>> m_played;
};

// The sink in use: ALSA, or nothing when ZIMBETA_SOUND=off.
ToneSink &CurrentToneSink();
// Replaces it; an empty pointer goes back to the default.
void SetToneSink(std::shared_ptr<ToneSink> sink);

void StartPrograma();
void ErroPrograma();
void SndSplashDash();
void SndSplashReg();
void SndAlerta15min();
