/*
 * Reads and writes the profile's settings sections. Each struct's read starts from its own
 * defaults, opens one Profile batch and reads its keys one by one; each write opens a batch,
 * writes its keys in a fixed order and commits. The plain Boolean and integer keys of the main
 * window and the JPEG options are listed in constant Field tables, and readFields and writeFields
 * walk them in order, so one table sets both the read order and the write order. Bounds apply only
 * when reading: writeFields writes values as held, so a number out of bounds is written and reads
 * back as its default.
 */
#include "builder/framesteadsettings.h"

#include "platform/profile.h"

#include <array>

namespace {

// One Boolean or integer key of a record, read into and written from one field. A number read
// outside [lowest, highest] keeps the field's default.
template <class Record> struct Field {
    std::string_view key;
    // Exactly one of flag and number is meant to be set: readFields and writeFields treat a
    // non-null flag as a Boolean key and otherwise use number without checking it.
    bool Record::*flag = nullptr;
    int Record::*number = nullptr;
    // The default bounds span the whole 16-bit range, so a number field without its own bounds
    // accepts anything from -32768 to 32767.
    int lowest = -32768;
    int highest = 32767;
};

// Reads each field in order; `record` holds the defaults on entry.
template <class Record, std::size_t Count>
void readFields(const Profile& profile, std::string_view section, const std::array<Field<Record>, Count>& fields,
                Record& record)
{
    for (const Field<Record>& field : fields) {
        if (field.flag != nullptr) {
            // The field's current value is passed as the default, so a missing or unreadable key
            // leaves it unchanged.
            record.*field.flag = profile.readBool(section, field.key, record.*field.flag);
            continue;
        }
        const int value = profile.readInteger(section, field.key, record.*field.number);
        // A value out of bounds is dropped and the default stays: with FPS bounded to 1..10000,
        // "FPS=0" in the file leaves 15.
        if (value >= field.lowest && value <= field.highest)
            record.*field.number = value;
    }
}

// Writes every field in table order with no bounds check, so a value out of range is written as
// held and reads back as its default next time.
template <class Record, std::size_t Count>
void writeFields(Profile& profile, std::string_view section, const std::array<Field<Record>, Count>& fields,
                 const Record& record)
{
    for (const Field<Record>& field : fields) {
        if (field.flag != nullptr)
            profile.writeBool(section, field.key, record.*field.flag);
        else
            profile.writeInteger(section, field.key, record.*field.number);
    }
}

using SettingsField = Field<FramesteadSettings>;
using DecodeField = Field<JpegDecodeOptions>;
using EncodeField = Field<JpegEncodeOptions>;

constexpr std::string_view kApplication = "Application";
constexpr std::string_view kTempFileExt = "TempFileExt";

// "Application" in the order the main window writes it; "TempFileExt" is written apart, last.
constexpr std::array kApplicationFields{
    SettingsField{"ShowHints", &FramesteadSettings::ShowHints},
    SettingsField{"ShowFiles", &FramesteadSettings::ShowFiles},
    SettingsField{"ShowFrames", &FramesteadSettings::ShowFrames},
    SettingsField{"ShowColorDisplay", &FramesteadSettings::ShowColorDisplay},
    SettingsField{"ShowAVIOptions", &FramesteadSettings::ShowAVIOptions},
    SettingsField{"Spawn", &FramesteadSettings::Spawn},
    SettingsField{"Warnings", &FramesteadSettings::Warnings},
    SettingsField{"Sounds", &FramesteadSettings::Sounds},
    SettingsField{"FPS", nullptr, &FramesteadSettings::FPS, 1, 10000},
};

constexpr std::array kViewsFields{SettingsField{"FramesLeft", &FramesteadSettings::FramesLeft}};

constexpr std::array kAviFields{
    SettingsField{"WriteColorPalettes", &FramesteadSettings::WriteColorPalettes},
    SettingsField{"Compress", &FramesteadSettings::Compress},
};

// Colors has no bounds of its own, so any 16-bit value written for it is read back as it is.
constexpr std::array kDecodingFields{
    DecodeField{"Fast", &JpegDecodeOptions::Fast},
    DecodeField{"GrayScale", &JpegDecodeOptions::GrayScale},
    DecodeField{"NoSmooth", &JpegDecodeOptions::NoSmooth},
    DecodeField{"OnePass", &JpegDecodeOptions::OnePass},
    DecodeField{"Quantize", &JpegDecodeOptions::Quantize},
    DecodeField{"Colors", nullptr, &JpegDecodeOptions::Colors},
    DecodeField{"SelectIDCT", &JpegDecodeOptions::SelectIDCT},
    DecodeField{"DCTSlow", &JpegDecodeOptions::DCTSlow},
    DecodeField{"DCTFast", &JpegDecodeOptions::DCTFast},
    DecodeField{"DCTFloat", &JpegDecodeOptions::DCTFloat},
    DecodeField{"Dither", &JpegDecodeOptions::Dither},
    DecodeField{"DitherFS", &JpegDecodeOptions::DitherFS},
    DecodeField{"DitherNone", &JpegDecodeOptions::DitherNone},
    DecodeField{"DitherOrdered", &JpegDecodeOptions::DitherOrdered},
};

// Quality and SmoothFactor are the only bounded encoding numbers: "Quality=150" leaves the default
// Quality in place.
constexpr std::array kEncodingFields{
    EncodeField{"BaseLine", &JpegEncodeOptions::BaseLine},
    EncodeField{"GrayScale", &JpegEncodeOptions::GrayScale},
    EncodeField{"Optimize", &JpegEncodeOptions::Optimize},
    EncodeField{"Progressive", &JpegEncodeOptions::Progressive},
    EncodeField{"Smooth", &JpegEncodeOptions::Smooth},
    EncodeField{"SmoothFactor", nullptr, &JpegEncodeOptions::SmoothFactor, 0, 100},
    EncodeField{"Quality", nullptr, &JpegEncodeOptions::Quality, 0, 100},
    EncodeField{"SelectIDCT", &JpegEncodeOptions::SelectIDCT},
    EncodeField{"DCTSlow", &JpegEncodeOptions::DCTSlow},
    EncodeField{"DCTFast", &JpegEncodeOptions::DCTFast},
    EncodeField{"DCTFloat", &JpegEncodeOptions::DCTFloat},
};

std::string tempFileExtFrom(const std::string& text)
{
    // Only ASCII letters are upper-cased, and then only two extensions are accepted: ".jpg" gives
    // ".JPG", while ".jpeg" becomes ".JPEG", matches neither and gives ".BMP".
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper == ".BMP" || upper == ".JPG" ? upper : std::string(".BMP");
}

// A place coordinate that would put the window off a screen of `extent` pixels becomes 0.
int onScreen(int coordinate, int extent)
{
    // For an extent of 1024, both -5 and 1024 give 0 and 1023 is kept; the window's size plays no
    // part.
    return coordinate < 0 || coordinate >= extent ? 0 : coordinate;
}

} // namespace

WindowPlace WindowPlace::read(Profile& profile, std::string_view section, const WindowPlace& defaults)
{
    // The batch is const and never committed, since reading replaces nothing; this reader also
    // runs inside the batches opened by the section readers below.
    const Profile::Batch batch(profile);
    WindowPlace place;
    place.Left = profile.readInteger(section, "Left", defaults.Left);
    place.Top = profile.readInteger(section, "Top", defaults.Top);
    place.Width = profile.readInteger(section, "Width", defaults.Width);
    place.Height = profile.readInteger(section, "Height", defaults.Height);
    return place;
}

void WindowPlace::write(Profile& profile, std::string_view section) const
{
    Profile::Batch batch(profile);
    profile.writeInteger(section, "Left", Left);
    profile.writeInteger(section, "Top", Top);
    profile.writeInteger(section, "Width", Width);
    profile.writeInteger(section, "Height", Height);
    // The commit comes after the fourth key, so all four keys are in the batch before it is
    // written.
    batch.commit();
}

FramesteadSettings FramesteadSettings::read(Profile& profile)
{
    const Profile::Batch batch(profile);
    FramesteadSettings settings;
    // The member initialiser {0, 0, 600, 450} is passed back as the default, so a missing key
    // keeps the first-run place.
    settings.AVIListWnd = WindowPlace::read(profile, "AVIListWnd", settings.AVIListWnd);
    readFields(profile, kApplication, kApplicationFields, settings);
    readFields(profile, "Views", kViewsFields, settings);
    readFields(profile, "AVI", kAviFields, settings);
    settings.LastFileName = profile.readString("SaveDialog", "LastFileName", settings.LastFileName);
    readFields(profile, "JPEGDecoding", kDecodingFields, settings.JPEGDecoding);
    readFields(profile, "JPEGEncoding", kEncodingFields, settings.JPEGEncoding);
    // Read last and passed through tempFileExtFrom, so a hand-edited value such as "gif" reads as
    // ".BMP", and the ".BMP" default passes through unchanged.
    settings.TempFileExt = tempFileExtFrom(profile.readString(kApplication, kTempFileExt, settings.TempFileExt));
    return settings;
}

void FramesteadSettings::write(Profile& profile) const
{
    Profile::Batch batch(profile);
    AVIListWnd.write(profile, "AVIListWnd");
    writeFields(profile, kApplication, kApplicationFields, *this);
    writeFields(profile, "Views", kViewsFields, *this);
    writeFields(profile, "AVI", kAviFields, *this);
    profile.writeString("SaveDialog", "LastFileName", LastFileName);
    writeFields(profile, "JPEGDecoding", kDecodingFields, JPEGDecoding);
    writeFields(profile, "JPEGEncoding", kEncodingFields, JPEGEncoding);
    // TempFileExt is written as held, without going through tempFileExtFrom; the next read
    // normalises it.
    profile.writeString(kApplication, kTempFileExt, TempFileExt);
    batch.commit();
}

AddWndSettings AddWndSettings::read(Profile& profile, int screenHeight, const std::string& currentFolder,
                                    const std::string& currentMask)
{
    constexpr std::string_view section = "AddWnd";
    const Profile::Batch batch(profile);
    AddWndSettings settings;
    // The default height follows the screen: with a screen height of 768, the window defaults to
    // 688 pixels tall.
    settings.Place = WindowPlace::read(profile, section, WindowPlace{0, 0, 255, screenHeight - 80});
    settings.Minimized = profile.readBool(section, "Minimized", false);
    // This needs Place to be read first: the default is a third of the height as read, so a stored
    // Height of 600 gives 200, and the 688 default gives 229 after integer division.
    settings.DirPHeight = profile.readInteger(section, "DirPHeight", settings.Place.Height / 3);
    settings.Preview = profile.readBool(section, "Preview", true);
    // Drive and Directory fall back to the same currentFolder.
    settings.Drive = profile.readString(section, "Drive", currentFolder);
    settings.Directory = profile.readString(section, "Directory", currentFolder);
    settings.Mask = profile.readString(section, "Mask", currentMask);
    return settings;
}

void AddWndSettings::write(Profile& profile) const
{
    constexpr std::string_view section = "AddWnd";
    Profile::Batch batch(profile);
    Place.write(profile, section);
    profile.writeBool(section, "Minimized", Minimized);
    profile.writeInteger(section, "DirPHeight", DirPHeight);
    profile.writeBool(section, "Preview", Preview);
    profile.writeString(section, "Drive", Drive);
    profile.writeString(section, "Directory", Directory);
    profile.writeString(section, "Mask", Mask);
    batch.commit();
}

CaptureSettings CaptureSettings::read(Profile& profile)
{
    const Profile::Batch batch(profile);
    CaptureSettings settings;
    settings.SetFocus = profile.readBool("Capture", "SetFocus", false);
    settings.Hide = profile.readBool("Capture", "Hide", false);
    // Delay has no bounds: any integer the profile returns is kept, including a negative one.
    settings.Delay = profile.readInteger("Capture", "Delay", 0);
    return settings;
}

void CaptureSettings::write(Profile& profile) const
{
    Profile::Batch batch(profile);
    profile.writeBool("Capture", "SetFocus", SetFocus);
    profile.writeBool("Capture", "Hide", Hide);
    profile.writeInteger("Capture", "Delay", Delay);
    batch.commit();
}

SaveAllSettings SaveAllSettings::read(Profile& profile, const WindowPlace& designPlace, int screenWidth,
                                      int screenHeight, const std::string& currentDrive,
                                      const std::string& currentFolder)
{
    constexpr std::string_view section = "SaveAll";
    const Profile::Batch batch(profile);
    SaveAllSettings settings;
    settings.Place = WindowPlace::read(profile, section, designPlace);
    // Only Left and Top are checked against the screen; Width and Height are kept as read, so a
    // wide window can still reach past the right edge.
    settings.Place.Left = onScreen(settings.Place.Left, screenWidth);
    settings.Place.Top = onScreen(settings.Place.Top, screenHeight);
    settings.Drive = profile.readString(section, "Drive", currentDrive);
    settings.Dir = profile.readString(section, "Dir", currentFolder);
    // Values such as 0 or 4 read as 1, the same as a missing key.
    const int method = profile.readInteger(section, "Meathod", 1);
    settings.Meathod = method >= 1 && method <= 3 ? method : 1;
    settings.UpdateLinks = profile.readBool(section, "UpdateLinks", false);
    settings.Numbers = profile.readBool(section, "Numbers", false);
    return settings;
}

void SaveAllSettings::write(Profile& profile) const
{
    constexpr std::string_view section = "SaveAll";
    Profile::Batch batch(profile);
    Place.write(profile, section);
    profile.writeString(section, "Drive", Drive);
    profile.writeString(section, "Dir", Dir);
    // The same 1..3 rule as the reader applies, so whatever is written here reads back unchanged.
    profile.writeInteger(section, "Meathod", Meathod >= 1 && Meathod <= 3 ? Meathod : 1);
    profile.writeBool(section, "UpdateLinks", UpdateLinks);
    profile.writeBool(section, "Numbers", Numbers);
    batch.commit();
}
