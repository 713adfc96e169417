// The string table. A prompt's status-bar text and its tooltip are separated by '\n'.
#include <utility>

#include "platform/ResourceRegistry.h"
#include "res/ResourceParts.h"

namespace res {

namespace {

// Document strings: window title, document name, file-new name, filter name, filter extension,
// file type id, file type name.
#define LUMATRA_DOC_STRING(filter, ext) "\nLumatra\nLumatra\n" filter "\n" ext "\nLumatra.Document\nLumatra Document "

// The macro joins adjacent literals at compile time, so its arguments must be literals too. For
// BMP the seven fields come out as an empty window title, "Lumatra", "Lumatra", "BMP Files
// (*.bmp)", ".bmp", "Lumatra.Document" and "Lumatra Document ". The leading '\n' is what makes the
// title empty; dropping it would shift the later fields by one. The kinds differ in filter name
// and extension and share the file type id. In a prompt such as 57600 the part before '\n' is for
// the status bar and the rest is the tooltip; a prompt without '\n', such as 57616, has no tooltip
// part.
constexpr std::pair<UINT, const char*> kStrings[] = {
    {IDR_MAINFRAME, "Lumatra"},
    {IDR_BMPTYPE, LUMATRA_DOC_STRING("BMP Files (*.bmp)", ".bmp")},
    {IDR_JPGTYPE, LUMATRA_DOC_STRING("JPG Files (*.jpg)", ".jpg")},
    {IDR_JPCTYPE, LUMATRA_DOC_STRING("JPC Files (*.jpc)", ".jpc")},
    {IDR_JP2TYPE, LUMATRA_DOC_STRING("JP2 Files (*.jp2)", ".jp2")},
    {IDR_JPPTYPE, LUMATRA_DOC_STRING("JPP Files (*.jpp)", ".jpp")},
    {ID_OPTION, "Option"},
    {AFX_IDS_APP_TITLE, "Lumatra"},
    {AFX_IDS_IDLEMESSAGE, "就绪"},
    {57600, "建立新文档\n新建"},
    {57603, "保存活动文档\n保存"},
    {57604, "将活动文档以一个新文件名保存\n另存为"},
    {57605, "改变打印选项\n页面设置"},
    {57606, "改变打印机及打印选项\n打印设置"},
    {57607, "打印活动文档\n打印"},
    {57609, "显示整页\n打印预览"},
    {57616, "打开该文档"},
    {57617, "打开该文档"},
    {57618, "打开该文档"},
    {57619, "打开该文档"},
    {57620, "打开该文档"},
    {57621, "打开该文档"},
    {57622, "打开该文档"},
    {57623, "打开该文档"},
    {57624, "打开该文档"},
    {57625, "打开该文档"},
    {57626, "打开该文档"},
    {57627, "打开该文档"},
    {57628, "打开该文档"},
    {57629, "打开该文档"},
    {57630, "打开该文档"},
    {57631, "打开该文档"},
    {57632, "删除被选对象\n删除"},
    {57633, "全部删除\n全部删除"},
    {57634, "复制被选对象并将其置于剪贴板上\n复制"},
    {57635, "剪切被选对象并将其置于剪贴板上\n剪切"},
    {57636, "查找指定的正文\n查找"},
    {57637, "插入剪贴板内容\n粘贴"},
    {57640, "重复上一步操作\n重复"},
    {57641, "用不同的正文替换指定的正文\n替换"},
    {57642, "选择整个文档\n全选"},
    {57643, "撤消最后一步操作\n撤消"},
    {57644, "重新执行先前已撤消的操作\n重新执行"},
    {57648, "为活动文档打开另一个窗口\n新建窗口"},
    {57649, "将图标排列在窗口底部\n排列图标"},
    {57650, "排列窗口成相互重叠\n层叠窗口"},
    {57651, "排列窗口成互不重叠\n平铺窗口"},
    {57652, "排列窗口成互不重叠\n平铺窗口"},
    {57653, "将活动的窗口分隔成窗格\n分隔"},
    {57668, "Usage"},
    {57680, "切换到下一个窗格\n下一窗格"},
    {57681, "切换回前一个窗格\n前一窗格"},
    {59136, "扩展名"},
    {59137, "大写"},
    {59138, "数字"},
    {59139, "滚动"},
    {59140, "改写"},
    {59141, "记录"},
    {59392, "显示或隐藏工具栏\n显隐工具栏"},
    {59393, "显示或隐藏状态栏\n显隐状态栏"},
    {61184, "改变窗口大小"},
    {61185, "改变窗口位置"},
    {61186, "将窗口缩小成图标"},
    {61187, "把窗口放大到最大尺寸"},
    {61188, "切换到下一个文档窗口"},
    {61189, "切换到先前的文档窗口"},
    {61190, "关闭活动的窗口并提示保存所有文档"},
    {61202, "把窗口恢复到正常大小"},
    {61203, "激活任务表"},
    {61215, "激活该窗口"},
    {61445, "关闭打印预览模式\n取消预阅"},
};

#undef LUMATRA_DOC_STRING

}  // namespace

// Passes the entries on in table order. A document string shares its id with the menu of the same
// kind, which is no clash because strings and menus are added through separate calls.
void RegisterStrings() {
  for (const auto& [id, text] : kStrings) resource::AddString(id, text);
}

}  // namespace res
