#pragma once

#include <QImage>
#include <QStringList>

// The texts of the QR codes found in an image, in the order the decoder reports them; empty when
// there are none. Texts are the codes' bytes read as UTF-8.
class NorvoQrReader
{
public:
    static QStringList read(const QImage &image);

private:
    NorvoQrReader() = delete;
};
