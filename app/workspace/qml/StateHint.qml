// The state card's second line: what to do in the document's state.
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace

Text {
    id: hint
    objectName: "state_hint"
    property Item host: null

    x: 0
    width: host ? Math.max(host.content_width, 0) : 0
    text: [qsTr("Tệp khổ lớn có thể mất vài giây."),
           qsTr("Quillmere chưa mở được PDF có mật khẩu. Hãy mở bản đã gỡ mật khẩu."),
           qsTr("Tệp có thể bị hỏng hoặc không phải PDF / .pdfqm. Hãy mở tệp khác."),
           qsTr("Bấm «Mở PDF…» bên dưới, hoặc kéo thả tệp PDF vào cửa sổ."),
           qsTr("Bấm một trang PDF ở dải phía trên để thêm, hoặc kéo thả để đặt đúng chỗ."),
           qsTr("Tệp này không tồn tại. Hãy kiểm tra đường dẫn hoặc mở tệp khác.")][
        WorkspaceRules.hint_index(AppBridge.file_status)]
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignTop
    font.pixelSize: 14
    color: "#475467"
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
