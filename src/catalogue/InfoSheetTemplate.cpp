/*
 * Holds the information sheet for one item as a single HTML page that a word processor saved, with
 * its fields left as %%name%% placeholders. A filler swaps each placeholder for a value and passes
 * the page on. Several placeholders appear more than once: subjcode is in the title and the code
 * cell, subje is in the document subject and the heading, and subjname is in the subject and the
 * name cell. So a filler has to replace every occurrence, not only the first. The page declares
 * the windows-1251 charset, and readers decode the filled text by that declaration.
 */
#include "catalogue/InfoSheet.h"

namespace catalogue {

// The sheet as the word processor saved it, lines ended by LF here; XMLTemplateSt ends them by CR LF.
// Placeholders are %%name%%.
extern const std::string_view InfoSheetTemplate;
// The extern declaration just above gives this namespace-scope const external linkage, so other
// files can reach it by name. A const at namespace scope would otherwise be internal. The view
// points into a string literal of static storage duration, so it stays valid for the whole run.
// The raw string starts right after the opening delimiter, so its first character is a newline
// before the html tag, and it ends with a newline after the closing html tag. The table lists the
// item's code, name, formula, note, yearly use, quantity, hazard kind, place name, storage place
// and location, and then the time and requester.
const std::string_view InfoSheetTemplate = R"tpl(
<html xmlns:v="urn:schemas-microsoft-com:vml"
xmlns:o="urn:schemas-microsoft-com:office:office"
xmlns:w="urn:schemas-microsoft-com:office:word"
xmlns="http://www.w3.org/TR/REC-html40">

<head>
<meta http-equiv=Content-Type content="text/html; charset=windows-1251">
<meta name=ProgId content=Word.Document>
<meta name=Generator content="Microsoft Word 11">
<meta name=Originator content="Microsoft Word 11">
<title>Report_%%subjcode%%.htm</title>
<!--[if gte mso 9]><xml>
 <o:DocumentProperties>
  <o:Subject>Информация о %%subje%% %%subjname%%</o:Subject>
  <o:Author>VELMOR 1.1</o:Author>
  <o:LastAuthor></o:LastAuthor>
  <o:Revision>2</o:Revision>
  <o:TotalTime>11</o:TotalTime>
  <o:Created>2007-03-14T09:21:00Z</o:Created>
  <o:LastSaved>2007-03-14T09:22:00Z</o:LastSaved>
  <o:Pages>1</o:Pages>
  <o:Words>41</o:Words>
  <o:Characters>236</o:Characters>
  <o:Lines>2</o:Lines>
  <o:Paragraphs>1</o:Paragraphs>
  <o:CharactersWithSpaces>276</o:CharactersWithSpaces>
  <o:Version>11.9999</o:Version>
 </o:DocumentProperties>
</xml><![endif]--><!--[if gte mso 9]><xml>
 <w:WordDocument>
  <w:GrammarState>Clean</w:GrammarState>
  <w:PunctuationKerning/>
  <w:DrawingGridHorizontalSpacing>2,85 пт</w:DrawingGridHorizontalSpacing>
  <w:DisplayVerticalDrawingGridEvery>2</w:DisplayVerticalDrawingGridEvery>
  <w:ValidateAgainstSchemas/>
  <w:SaveIfXMLInvalid>false</w:SaveIfXMLInvalid>
  <w:IgnoreMixedContent>false</w:IgnoreMixedContent>
  <w:AlwaysShowPlaceholderText>false</w:AlwaysShowPlaceholderText>
  <w:Compatibility>
   <w:BreakWrappedTables/>
   <w:SnapToGridInCell/>
   <w:WrapTextWithPunct/>
   <w:UseAsianBreakRules/>
   <w:DontGrowAutofit/>
  </w:Compatibility>
  <w:BrowserLevel>MicrosoftInternetExplorer4</w:BrowserLevel>
 </w:WordDocument>
</xml><![endif]--><!--[if gte mso 9]><xml>
 <w:LatentStyles DefLockedState="false" LatentStyleCount="156">
 </w:LatentStyles>
</xml><![endif]-->
<style>
<!--
 /* Font Definitions */
 @font-face
	{font-family:Wingdings;
	panose-1:5 0 0 0 0 0 0 0 0 0;
	mso-font-charset:2;
	mso-generic-font-family:auto;
	mso-font-pitch:variable;
	mso-font-signature:0 268435456 0 0 -2147483648 0;}
@font-face
	{font-family:Tahoma;
	panose-1:2 11 6 4 3 5 4 4 2 4;
	mso-font-charset:204;
	mso-generic-font-family:swiss;
	mso-font-pitch:variable;
	mso-font-signature:1627421319 -2147483648 8 0 66047 0;}
 /* Style Definitions */
 p.MsoNormal, li.MsoNormal, div.MsoNormal
	{mso-style-parent:"";
	margin:0cm;
	margin-bottom:.0001pt;
	mso-pagination:widow-orphan;
	font-size:12.0pt;
	font-family:"Times New Roman";
	mso-fareast-font-family:"Times New Roman";}
@page Section1
	{size:595.3pt 841.9pt;
	margin:1.0cm 1.0cm 1.0cm 1.0cm;
	mso-header-margin:35.45pt;
	mso-footer-margin:35.45pt;
	mso-paper-source:0;}
div.Section1
	{page:Section1;}
-->
</style>
<!--[if gte mso 10]>
<style>
 /* Style Definitions */
 table.MsoNormalTable
	{mso-style-name:"Обычная таблица";
	mso-tstyle-rowband-size:0;
	mso-tstyle-colband-size:0;
	mso-style-noshow:yes;
	mso-style-parent:"";
	mso-padding-alt:0cm 5.4pt 0cm 5.4pt;
	mso-para-margin:0cm;
	mso-para-margin-bottom:.0001pt;
	mso-pagination:widow-orphan;
	font-size:10.0pt;
	font-family:"Times New Roman";
	mso-ansi-language:#0400;
	mso-fareast-language:#0400;
	mso-bidi-language:#0400;}
table.MsoTableGrid
	{mso-style-name:"Сетка таблицы";
	mso-tstyle-rowband-size:0;
	mso-tstyle-colband-size:0;
	border:solid windowtext 1.0pt;
	mso-border-alt:solid windowtext .5pt;
	mso-padding-alt:0cm 5.4pt 0cm 5.4pt;
	mso-border-insideh:.5pt solid windowtext;
	mso-border-insidev:.5pt solid windowtext;
	mso-para-margin:0cm;
	mso-para-margin-bottom:.0001pt;
	mso-pagination:widow-orphan;
	font-size:10.0pt;
	font-family:"Times New Roman";
	mso-ansi-language:#0400;
	mso-fareast-language:#0400;
	mso-bidi-language:#0400;}
</style>
<![endif]--><!--[if gte mso 9]><xml>
 <o:shapedefaults v:ext="edit" spidmax="6146"/>
</xml><![endif]--><!--[if gte mso 9]><xml>
 <o:shapelayout v:ext="edit">
  <o:idmap v:ext="edit" data="1"/>
 </o:shapelayout></xml><![endif]-->
</head>

<body lang=RU style='tab-interval:35.4pt'>

<div class=Section1>

<p class=MsoNormal><b><span style='font-size:18.0pt;font-family:Wingdings;
mso-ascii-font-family:"Times New Roman";mso-hansi-font-family:"Times New Roman";
color:red;mso-char-type:symbol;mso-symbol-font-family:Wingdings'><span
style='mso-char-type:symbol;mso-symbol-font-family:Wingdings'>1</span></span></b><b><span
style='font-size:18.0pt;color:red'><span style='mso-tab-count:1'>            </span></span></b><b style='mso-bidi-font-weight:normal'><span
style='font-size:16.0pt'>Информация о </span></b><b style='mso-bidi-font-weight:normal'><span lang=EN-US
style='font-size:16.0pt;mso-ansi-language:EN-US'>%%subje%%<o:p></o:p></span></b></p>

<p class=MsoNormal><span lang=EN-US style='font-size:16.0pt;mso-ansi-language:
EN-US'><o:p>&nbsp;</o:p></span></p>

<table class=MsoTableGrid border=1 cellspacing=0 cellpadding=0 width=733
 style='width:549.75pt;border-collapse:collapse;border:none;mso-border-alt:solid windowtext .5pt;
 mso-yfti-tbllook:480;mso-padding-alt:0cm 5.4pt 0cm 5.4pt;mso-border-insideh:
 .5pt solid windowtext;mso-border-insidev:.5pt solid windowtext'>
 <tr style='mso-yfti-irow:0;mso-yfti-firstrow:yes;height:34.65pt'>
  <td width=231 valign=top style='width:173.45pt;border:solid windowtext 1.0pt;
  mso-border-alt:solid windowtext .5pt;padding:0cm 5.4pt 0cm 5.4pt;height:34.65pt'>
  <p class=MsoNormal><span style='font-size:14.0pt'>Код </span><span lang=EN-US
  style='font-size:14.0pt;mso-ansi-language:EN-US'>%%subja%%<o:p></o:p></span></p>
  </td>
  <td width=502 valign=top style='width:376.3pt;border:solid windowtext 1.0pt;
  border-left:none;mso-border-left-alt:solid windowtext .5pt;mso-border-alt:
  solid windowtext .5pt;padding:0cm 5.4pt 0cm 5.4pt;height:34.65pt'>
  <p class=MsoNormal><span lang=EN-US style='font-size:10.0pt;font-family:Tahoma;
  mso-ansi-language:EN-US'>%%subjcode%%<o:p></o:p></span></p>
  </td>
 </tr>
 <tr style='mso-yfti-irow:1;height:35.95pt'>
  <td width=231 valign=top style='width:173.45pt;border:solid windowtext 1.0pt;
  border-top:none;mso-border-top-alt:solid windowtext .5pt;mso-border-alt:solid windowtext .5pt;
  padding:0cm 5.4pt 0cm 5.4pt;height:35.95pt'>
  <p class=MsoNormal><span style='font-size:14.0pt'>Название<o:p></o:p></span></p>
  </td>
  <td width=502 valign=top style='width:376.3pt;border-top:none;border-left:
  none;border-bottom:solid windowtext 1.0pt;border-right:solid windowtext 1.0pt;
  mso-border-top-alt:solid windowtext .5pt;mso-border-left-alt:solid windowtext .5pt;
  mso-border-alt:solid windowtext .5pt;padding:0cm 5.4pt 0cm 5.4pt;height:35.95pt'>
  <p class=MsoNormal><span lang=EN-US style='font-size:10.0pt;font-family:Tahoma;
  mso-ansi-language:EN-US'>%%subjname%%<o:p></o:p></span></p>
  </td>
 </tr>
 <tr style='mso-yfti-irow:2;height:34.65pt'>
  <td width=231 valign=top style='width:173.45pt;border:solid windowtext 1.0pt;
  border-top:none;mso-border-top-alt:solid windowtext .5pt;mso-border-alt:solid windowtext .5pt;
  padding:0cm 5.4pt 0cm 5.4pt;height:34.65pt'>
  <p class=MsoNormal><span lang=EN-US style='font-size:14.0pt;mso-ansi-language:
  EN-US'>%%formul%%<o:p></o:p></span></p>
  </td>
  <td width=502 valign=top style='width:376.3pt;border-top:none;border-left:
  none;border-bottom:solid windowtext 1.0pt;border-right:solid windowtext 1.0pt;
  mso-border-top-alt:solid windowtext .5pt;mso-border-left-alt:solid windowtext .5pt;
  mso-border-alt:solid windowtext .5pt;padding:0cm 5.4pt 0cm 5.4pt;height:34.65pt'>
  <p class=MsoNormal><span lang=EN-US style='font-size:10.0pt;font-family:Tahoma;
  mso-ansi-language:EN-US'>%%subjformul%%<o:p></o:p></span></p>
  </td>
 </tr>
 <tr style='mso-yfti-irow:3;height:35.95pt'>
  <td width=231 valign=top style='width:173.45pt;border:solid windowtext 1.0pt;
  border-top:none;mso-border-top-alt:solid windowtext .5pt;mso-border-alt:solid windowtext .5pt;
  padding:0cm 5.4pt 0cm 5.4pt;height:35.95pt'>
  <p class=MsoNormal><span style='font-size:14.0pt'>Примечание<o:p></o:p></span></p>
  </td>
  <td width=502 valign=top style='width:376.3pt;border-top:none;border-left:
  none;border-bottom:solid windowtext 1.0pt;border-right:solid windowtext 1.0pt;
  mso-border-top-alt:solid windowtext .5pt;mso-border-left-alt:solid windowtext .5pt;
  mso-border-alt:solid windowtext .5pt;padding:0cm 5.4pt 0cm 5.4pt;height:35.95pt'>
  <p class=MsoNormal><span lang=EN-US style='font-size:10.0pt;font-family:Tahoma;
  mso-ansi-language:EN-US'>%%comment%%<o:p></o:p></span></p>
  </td>
 </tr>
 <tr style='mso-yfti-irow:4;height:34.65pt'>
  <td width=231 valign=top style='width:173.45pt;border:solid windowtext 1.0pt;
  border-top:none;mso-border-top-alt:solid windowtext .5pt;mso-border-alt:solid windowtext .5pt;
  padding:0cm 5.4pt 0cm 5.4pt;height:34.65pt'>
  <p class=MsoNormal><span style='font-size:14.0pt'>Расход, в год<o:p></o:p></span></p>
  </td>
  <td width=502 valign=top style='width:376.3pt;border-top:none;border-left:
  none;border-bottom:solid windowtext 1.0pt;border-right:solid windowtext 1.0pt;
  mso-border-top-alt:solid windowtext .5pt;mso-border-left-alt:solid windowtext .5pt;
  mso-border-alt:solid windowtext .5pt;padding:0cm 5.4pt 0cm 5.4pt;height:34.65pt'>
  <p class=MsoNormal><span lang=EN-US style='font-size:10.0pt;font-family:Tahoma;
  mso-ansi-language:EN-US'>%%yrq%%<o:p></o:p></span></p>
  </td>
 </tr>
 <tr style='mso-yfti-irow:5;height:35.95pt'>
  <td width=231 valign=top style='width:173.45pt;border:solid windowtext 1.0pt;
  border-top:none;mso-border-top-alt:solid windowtext .5pt;mso-border-alt:solid windowtext .5pt;
  padding:0cm 5.4pt 0cm 5.4pt;height:35.95pt'>
  <p class=MsoNormal><span style='font-size:14.0pt'>Количество<o:p></o:p></span></p>
  </td>
  <td width=502 valign=top style='width:376.3pt;border-top:none;border-left:
  none;border-bottom:solid windowtext 1.0pt;border-right:solid windowtext 1.0pt;
  mso-border-top-alt:solid windowtext .5pt;mso-border-left-alt:solid windowtext .5pt;
  mso-border-alt:solid windowtext .5pt;padding:0cm 5.4pt 0cm 5.4pt;height:35.95pt'>
  <p class=MsoNormal><span lang=EN-US style='font-size:10.0pt;font-family:Tahoma;
  mso-ansi-language:EN-US'>%%ccn%%<o:p></o:p></span></p>
  </td>
 </tr>
 <tr style='mso-yfti-irow:6;height:34.65pt'>
  <td width=231 valign=top style='width:173.45pt;border:solid windowtext 1.0pt;
  border-top:none;mso-border-top-alt:solid windowtext .5pt;mso-border-alt:solid windowtext .5pt;
  padding:0cm 5.4pt 0cm 5.4pt;height:34.65pt'>
  <p class=MsoNormal><span style='font-size:14.0pt'>Вид опасности<o:p></o:p></span></p>
  </td>
  <td width=502 valign=top style='width:376.3pt;border-top:none;border-left:
  none;border-bottom:solid windowtext 1.0pt;border-right:solid windowtext 1.0pt;
  mso-border-top-alt:solid windowtext .5pt;mso-border-left-alt:solid windowtext .5pt;
  mso-border-alt:solid windowtext .5pt;padding:0cm 5.4pt 0cm 5.4pt;height:34.65pt'>
  <p class=MsoNormal><span lang=EN-US style='font-size:10.0pt;font-family:Tahoma;
  mso-ansi-language:EN-US'>%%avd%%<o:p></o:p></span></p>
  </td>
 </tr>
 <tr style='mso-yfti-irow:7;height:35.95pt'>
  <td width=231 valign=top style='width:173.45pt;border:solid windowtext 1.0pt;
  border-top:none;mso-border-top-alt:solid windowtext .5pt;mso-border-alt:solid windowtext .5pt;
  padding:0cm 5.4pt 0cm 5.4pt;height:35.95pt'>
  <p class=MsoNormal><span style='font-size:14.0pt'>Имя места<o:p></o:p></span></p>
  </td>
  <td width=502 valign=top style='width:376.3pt;border-top:none;border-left:
  none;border-bottom:solid windowtext 1.0pt;border-right:solid windowtext 1.0pt;
  mso-border-top-alt:solid windowtext .5pt;mso-border-left-alt:solid windowtext .5pt;
  mso-border-alt:solid windowtext .5pt;padding:0cm 5.4pt 0cm 5.4pt;height:35.95pt'>
  <p class=MsoNormal><span lang=EN-US style='font-size:10.0pt;font-family:Tahoma;
  mso-ansi-language:EN-US'>%%pname%%<o:p></o:p></span></p>
  </td>
 </tr>
 <tr style='mso-yfti-irow:8;height:34.65pt'>
  <td width=231 valign=top style='width:173.45pt;border:solid windowtext 1.0pt;
  border-top:none;mso-border-top-alt:solid windowtext .5pt;mso-border-alt:solid windowtext .5pt;
  padding:0cm 5.4pt 0cm 5.4pt;height:34.65pt'>
  <p class=MsoNormal><span style='font-size:14.0pt'>Место хранения<o:p></o:p></span></p>
  </td>
  <td width=502 valign=top style='width:376.3pt;border-top:none;border-left:
  none;border-bottom:solid windowtext 1.0pt;border-right:solid windowtext 1.0pt;
  mso-border-top-alt:solid windowtext .5pt;mso-border-left-alt:solid windowtext .5pt;
  mso-border-alt:solid windowtext .5pt;padding:0cm 5.4pt 0cm 5.4pt;height:34.65pt'>
  <p class=MsoNormal><span lang=EN-US style='font-size:10.0pt;font-family:Tahoma;
  mso-ansi-language:EN-US'>%%pstor%%<o:p></o:p></span></p>
  </td>
 </tr>
 <tr style='mso-yfti-irow:9;mso-yfti-lastrow:yes;height:35.95pt'>
  <td width=231 valign=top style='width:173.45pt;border:solid windowtext 1.0pt;
  border-top:none;mso-border-top-alt:solid windowtext .5pt;mso-border-alt:solid windowtext .5pt;
  padding:0cm 5.4pt 0cm 5.4pt;height:35.95pt'>
  <p class=MsoNormal><span style='font-size:14.0pt'>Расположение<o:p></o:p></span></p>
  </td>
  <td width=502 valign=top style='width:376.3pt;border-top:none;border-left:
  none;border-bottom:solid windowtext 1.0pt;border-right:solid windowtext 1.0pt;
  mso-border-top-alt:solid windowtext .5pt;mso-border-left-alt:solid windowtext .5pt;
  mso-border-alt:solid windowtext .5pt;padding:0cm 5.4pt 0cm 5.4pt;height:35.95pt'>
  <p class=MsoNormal><span lang=EN-US style='font-size:10.0pt;font-family:Tahoma;
  mso-ansi-language:EN-US'>%%ppl%%<o:p></o:p></span></p>
  </td>
 </tr>
</table>

<p class=MsoNormal><span lang=EN-US style='font-size:14.0pt;mso-ansi-language:
EN-US'><o:p>&nbsp;</o:p></span></p>

<p class=MsoNormal><span style='font-size:14.0pt'>Сведения получены<span
style='mso-spacerun:yes'>  </span></span><span style='font-size:14.0pt;
font-family:Wingdings;mso-ascii-font-family:"Times New Roman";mso-hansi-font-family:
"Times New Roman";color:green;mso-char-type:symbol;mso-symbol-font-family:Wingdings'><span
style='mso-char-type:symbol;mso-symbol-font-family:Wingdings'>&ordm;</span></span><span
lang=EN-US style='font-size:14.0pt;mso-ansi-language:EN-US'>%%datetime%%</span><span
style='font-size:14.0pt'>,
запросчик<span style='mso-spacerun:yes'>  </span></span><span
style='font-size:14.0pt;font-family:Wingdings;mso-ascii-font-family:"Times New Roman";
mso-hansi-font-family:"Times New Roman";color:#003366;mso-char-type:symbol;
mso-symbol-font-family:Wingdings'><span style='mso-char-type:symbol;mso-symbol-font-family:
Wingdings'>K</span></span><span lang=EN-US
style='font-size:14.0pt;mso-ansi-language:EN-US'>%%usernamehost%%.<o:p></o:p></span></p>

</div>

</body>

</html>
)tpl";

}  // namespace catalogue
