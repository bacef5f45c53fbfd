/*
 * Turns fixed lists of tones into sound. The signal functions hand their list to playSignal, which
 * takes the sink in use, making the default one on first need, and plays in the caller's thread.
 * sinkMutex guards the shared pointer but not the playing, so another thread can replace the sink
 * while a signal sounds.
 */
#include "uSounds.h"

#include <alsa/asoundlib.h>

#include <QByteArray>

#include <cmath>
#include <vector>

namespace {

constexpr unsigned sampleRate = 44100;
constexpr int fadeSamples = sampleRate / 200; // 5 ms in and out

void silentAlsaErrors(const char *, int, const char *, int, const char *, ...) {}

QMutex sinkMutex;
std::shared_ptr<ToneSink> sinkInUse;

std::shared_ptr<ToneSink> defaultSink()
{
    if (qEnvironmentVariable("ZIMBETA_SOUND").compare(QLatin1String("off"), Qt::CaseInsensitive) ==
        0)
        return std::make_shared<NullToneSink>();
    return std::make_shared<AlsaToneSink>();
}

void playSignal(const QList<Tone> &tones)
{
    std::shared_ptr<ToneSink> sink;
    {
        QMutexLocker lock(&sinkMutex);
        if (!sinkInUse)
            sinkInUse = defaultSink();
        // This copy keeps the sink alive until play returns, even if SetToneSink drops it
        // meanwhile.
        sink = sinkInUse;
    }
    sink->play(tones);
}

} // namespace

void AlsaToneSink::play(const QList<Tone> &tones)
{
    // The handler is set for the whole process, so ALSA's messages stay off stderr for other users
    // of the library too.
    snd_lib_error_set_handler(silentAlsaErrors);
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sampleRate,
                           1, 100000) < 0) {
        snd_pcm_close(pcm);
        return;
    }
    std::vector<int16_t> samples;
    for (const Tone &t : tones) {
        const int n = int(sampleRate) * t.ms / 1000;
        // Capped at half the tone so that the two fades never overlap. With n of 0 or 1 the fade
        // is 0 and neither division below is reached.
        const int fade = std::min(fadeSamples, n / 2);
        for (int i = 0; i < n; ++i) {
            double gain = 0.4;
            if (i < fade)
                gain *= double(i) / fade;
            else if (i >= n - fade)
                gain *= double(n - 1 - i) / fade;
            samples.push_back(int16_t(32767 * gain * std::sin(2 * M_PI * t.hz * i / sampleRate)));
        }
    }
    const int16_t *data = samples.data();
    snd_pcm_uframes_t left = samples.size();
    while (left > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, left);
        // A successful recovery returns 0, so the loop sends the same samples again.
        if (written < 0)
            written = snd_pcm_recover(pcm, int(written), 1);
        if (written < 0)
            break;
        data += written;
        left -= snd_pcm_uframes_t(written);
    }
    // Closing at once would cut off what is still buffered; draining waits for it.
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
}

void RecordingToneSink::play(const QList<Tone> &tones)
{
    QMutexLocker lock(&m_mutex);
    m_played << tones;
}

QList<QList<Tone>> RecordingToneSink::played() const
{
    QMutexLocker lock(&m_mutex);
    return m_played;
}

void RecordingToneSink::clear()
{
    QMutexLocker lock(&m_mutex);
    m_played.clear();
}

// The lock ends on return, so the reference holds only as long as something still owns that sink.
ToneSink &CurrentToneSink()
{
    QMutexLocker lock(&sinkMutex);
    if (!sinkInUse)
        sinkInUse = defaultSink();
    return *sinkInUse;
}

void SetToneSink(std::shared_ptr<ToneSink> sink)
{
    QMutexLocker lock(&sinkMutex);
    sinkInUse = std::move(sink);
}

void StartPrograma()
{
    playSignal({{880, 400}});
}

void ErroPrograma()
{
    // The fades to silence make the two equal tones heard as two beeps.
    playSignal({{1568, 200}, {1568, 200}});
}

void SndSplashDash()
{
    playSignal({{880, 400}});
}

void SndSplashReg()
{
    playSignal({{440, 100}});
}

void SndAlerta15min()
{
    playSignal({{440, 200}, {783, 200}, {1568, 200}});
}
