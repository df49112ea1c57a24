#pragma once
#include <cstdint>

#include "engine/gui/gui_unit.h"

class rGUIMessage;

// A GUI unit that shows subtitle lines of a message file in one message
// instance of its layout. Each of its entries names a label, a set of
// languages and a visibility; setting an entry that applies to the layout's
// language shows that line or that visibility. Cut-scene tracks and game code
// set the entries; game subtitle screens derive from it.
class uGUISubtitles : public uGUI {
    KX_DTI_DECLARE(uGUISubtitles)

public:
    static constexpr uint32_t kSubtitleNum = 22;
    static constexpr uint32_t kTextSize = 64;

    // One subtitle entry; the unit owns its entries.
    class Subtitles : public KxObject {
        KX_DTI_DECLARE(Subtitles)

    public:
        void registerProperties(KxPropertyList* list) override;
        // Stores the label (63 characters at most); shows it when the entry
        // applies.
        void setIndexName(const char* text);
        void setVisible(bool on);
        // The entry has an owner with a layout, and its Language has the bit
        // of the layout's language.
        bool applies() const;

        uint32_t mLanguage = 0;
        bool mVisible = true;
        char mIndexName[kTextSize] = {};
        uGUISubtitles* mpOwner = nullptr;

    private:
        const char* getIndexName() const { return mIndexName; }
        bool getVisible() const { return mVisible; }
    };

    uGUISubtitles();
    // Releases the message file.
    ~uGUISubtitles() override;

    void registerProperties(KxPropertyList* list) override;
    void releaseResource() override;

    // Takes the message file of the path for the layout's language: the one
    // already registered under the localised path, else the path as given,
    // loaded now. Nothing without a layout or for the file already held.
    void setMessageResourcePath(const char* path);
    // The message instance shows the message of the label.
    void setText(const char* label);
    void setMessageVisible(bool on);

    const char* getMessageResourcePath() const { return mMessageResourcePath; }
    rGUIMessage* getMessageResource() const { return mpMessage; }
    uint32_t getMessageInstanceId() const { return mMessageInstanceId; }
    void setMessageInstanceId(uint32_t id) { mMessageInstanceId = id; }
    Subtitles& getSubtitle(uint32_t index) { return mSubtitles[index < kSubtitleNum ? index : 0]; }

private:
    void releaseMessage();
    // The message instance of MessageInstanceId; null when absent or of
    // another kind.
    class cGUIInstMessage* findMessageInstance() const;

    rGUIMessage* mpMessage = nullptr;
    uint32_t mMessageInstanceId = 0xFFFFFFFF;
    Subtitles mSubtitles[kSubtitleNum];
    char mMessageResourcePath[kTextSize] = {};
};
