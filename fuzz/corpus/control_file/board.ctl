BBSNAME 'Test Board'
SYSOPNAME 'Sys Op'
MENUS Main Files
MAINMENUTABLE
1 A 0 A N N 16 Show access
1 F 0 A N N 502 File menu
1 X 200 A N N 18 Memory
1 R 0 A Y Y 19 Both ratios
1 P 0 AP N N 19 Version with a pause
1 G 0 A N N 1 Goodbye
2 Q 0 A N N 501 Back
2 G 0 A N N 1 Goodbye
ENDMAINMENUTABLE
AREATABLE
1 GENERAL General c:\msg\gen E N N 0 0
2 TECH Tech_Talk c:\msg\tech E N N 0 0
ENDAREATABLE
CONFERENCETABLE
1 Main 2 0 0 WELCOME 1 BULL 0
ENDCONFERENCETABLE
ACCESSTABLE
10 Caller 50 50 1 60
ENDACCESSTABLE
