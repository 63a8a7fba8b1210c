; Kite-3 sample board: node control file.
; Every node of this sample uses the same settings; make-nodes.sh copies this
; file to Kite-2.CTL .. Kite-50.CTL. Keywords: one per line, values split at
; spaces or commas, 'quoted text' keeps its spaces, ';' starts a comment.
;
; There is no password anywhere in this board. On the first start the sysop
; logs on at the console (kite3 1 /L) under SYSOPNAME and registers that
; account, which becomes user record 1, with a password of their own.

BBSNAME 'Kite Sample Board'
SYSOPNAME 'Board Sysop'
ORIGIN 'Kite Sample Board, somewhere on the net'
ZONE 2
NET 9999
NODE 99
COMMENTNAME 'Board Sysop'
COMMENTAREA 4

MSGPATH MSG\VX\
; The echo areas are VX areas (vxutil tosses into them); netmail stays the
; Fido folder MSG\NETMAIL that vxutil and the mailer share.
VXMS
; binkd's outbound folder for our zone, and the folders the sysop may attach from.
OUTBOUND OUTBOUND
ATTACHPATH FILES
USERFILE Users.kt3
CATALOGFILE Filecat.kt3
NEWUSERFILE Newuser.kt3
PRELOGFILE Prelog.kt3
GRAPHICSHELPFILE Grafhelp.kt3
UNVALMENU UNVAL
DIRINFOPATH DIRINFO
PLAYPEN PLAYPEN
CDROMPATH CDROM\

SCREENSIZE 25
COLOR
POSTGEN 0
DAYSTODEL 120
KILLMSGACCESS 200
READVALACCESS 200
FORWARDACCESS 100
ZIPEXTS ARC LZH PAK ZOO
MENUS Main Messages Files Statistics Sysop Polls Usage
TOPUPLOADTIME 10
TOPPOSTTIME 10
TOPCALLERTIME 5
; Validating a new caller (sysop menu V or N) raises level 50 to 100.
VALIDATEDLEVEL 100

; Access levels: new callers get 50 and are validated by the sysop.
ACCESSTABLE
10  Locked_in_time     0  0 1 10
50  New_caller         0  0 1 45
100 Regular_caller     0  0 1 90
200 Co-sysop           0  0 1 180
255 Sysop              0  0 1 255
ENDACCESSTABLE

; menu key access audience(A/V/U, P=pause) postcheck uploadcheck command description
MAINMENUTABLE
1 M 0   A  N N 502 Message menu
1 F 0   V  N N 503 File menu
1 D 50  V  N N 12  Doors
1 C 0   A  N N 10  List conferences
1 J 0   A  N N 11  Join a conference
1 B 0   A  N N 5   Bulletins
1 W 0   A  N N 151 Who is on the other nodes
1 H 0   A  N N 152 Multi-user chat
1 P 0   A  N N 4   Page the sysop
1 Y 0   A  N N 6   Your profile
1 L 0   A  N N 7   List users
1 S 0   A  N N 504 Statistics menu
1 U 0   A  N N 506 Polls and current events
1 T 0   A  N N 15  Preferences
1 E 0   A  N N 9   Edit your personal information
1 O 0   A  N N 8   Graphics mode
1 I 0   A  N N 16  Your access level
1 V 0   A  N N 19  Version
1 X 0   A  N N 3   Expert mode on/off
1 ? 0   A  N N 2   Help for this menu
1 ! 200 V  N N 505 Sysop menu
1 G 0   A  N N 1   Goodbye (log off)
2 R 0   V  Y N 52  Read messages
2 E 50  V  N N 54  Enter a message
2 A 0   A  N N 53  Select a message area
2 N 0   V  N N 65  Areas with unread messages
2 S 0   V  N N 55  Mail scan
2 C 0   V  N N 51  Check for new mail
2 P 0   V  N N 58  Pack this area's mail
2 D 0   V  N N 61  Download your mail file
2 X 0   V  N N 62  Erase your mail file
2 K 0   A  N N 57  Private message to the sysop
2 I 0   V  N N 56  Ignore settings
2 ? 0   A  N N 2   Help for this menu
2 Q 0   A  N N 501 Main menu
2 G 0   A  N N 1   Goodbye (log off)
3 L 0   V  N N 102 List files by directory
3 D 0   V  N Y 113 Download files
3 U 0   V  N N 114 Upload a file
3 N 0   V  N N 129 New files since your last call
3 W 0   V  N N 118 Files since a date
3 S 0   V  N N 121 Search file names
3 T 0   V  N N 128 Search file descriptions
3 I 0   V  N N 110 Full information on files
3 A 0   V  N N 122 List file areas
3 P 0   V  N N 115 Choose your protocol
3 K 0   V  N N 116 List the protocols
3 V 0   V  N N 106 View an archive
3 X 0   V  N N 107 Test an archive
3 R 0   V  N N 108 Read a file inside an archive
3 Y 0   V  N N 126 Type a text file
3 ? 0   A  N N 2   Help for this menu
3 Q 0   A  N N 501 Main menu
3 G 0   A  N N 1   Goodbye (log off)
4 U 0   A  N N 27  Top ten uploaders
4 C 0   A  N N 29  Top ten callers
4 P 0   A  N N 30  Top ten posters
4 D 0   A  N N 28  Top ten downloaders
4 O 0   A  N N 31  Top ten door users
4 R 0   A  N N 32  Your rankings
4 A 0   A  N N 33  Age profile of the users
4 M 0   A  N N 34  Male and female users
4 B 0   A  N N 164 Your time bonuses
4 K 0   A  N N 46  Computer types of the users
4 S 0   A  N N 163 System status
4 N 0   A  N N 507 Usage statistics
4 ? 0   A  N N 2   Help for this menu
4 Q 0   A  N N 501 Main menu
4 G 0   A  N N 1   Goodbye (log off)
5 E 200 V  N N 17  User editor
5 L 200 V  N N 21  List unvalidated users
5 V 200 V  N N 22  Validate new users
5 O 200 V  N N 23  List locked-out users
5 N 200 V  N N 24  Validate a user by name
5 U 200 V  N N 25  Unvalidate a user by name
5 M 200 V  N N 18  Memory report
5 K 255 V  N N 36  Conference membership editor
5 A 200 V  N N 101 Add a file to the catalog
5 B 200 V  N N 103 Browse and edit the catalog
5 W 200 V  N N 104 Move entries to another area
5 D 200 V  N N 105 Delete entries (to area 255)
5 P 200 V  N N 127 Place the uploads (area 99)
5 R 200 V  N N 119 Report files missing on disk
5 F 200 V  N N 120 Move missing files to area 255
5 S 200 V  N N 111 Set entry sizes from the disk
5 T 200 V  N N 125 Change a file's description
5 Y 200 V  N N 131 Change a file's uploader
5 I 200 V  N N 135 Import an FMS file list
5 Z 200 V  N N 133 Retire entries before a date
5 X 255 V  N N 124 Kill a file and its entry
5 C 255 V  N N 130 Pack the file catalog
5 ? 0   A  N N 2   Help for this menu
5 Q 0   A  N N 501 Main menu
5 G 0   A  N N 1   Goodbye (log off)
6 V 0   A  N N 160 Vote on a topic
6 R 0   A  N N 159 Results of a vote
6 L 0   A  N N 158 List the vote topics
6 C 0   V  N N 157 Comment on a current event
6 T 0   A  N N 156 List the current-events topics
6 ? 0   A  N N 2   Help for this menu
6 Q 0   A  N N 501 Main menu
6 G 0   A  N N 1   Goodbye (log off)
7 T 0   A  N N 38  Today's usage
7 Y 0   A  N N 39  Today's calls by speed
7 F 0   A  N N 40  Today's file statistics
7 1 0   A  N N 41  Total usage
7 2 0   A  N N 42  Total calls by speed
7 3 0   A  N N 43  Total file statistics
7 V 0   A  N N 44  Average use by hour
7 H 0   A  N N 45  Today's use by hour
7 X 0   A  N N 47  Protocol transfer times
7 E 0   A  N N 153 Messages read per area
7 I 0   A  N N 154 Door use per door
7 L 0   A  N N 155 Downloads per file area
7 S 0   A  N N 504 Statistics menu
7 ? 0   A  N N 2   Help for this menu
7 Q 0   A  N N 501 Main menu
7 G 0   A  N N 1   Goodbye (log off)
ENDMAINMENUTABLE

; number vxname display-name path kind(E/N/B/A/I) privacy(Y/A/B/N) reserved access purge
AREATABLE
1 GENERAL General_Chat MSG\GENERAL E Y N 0   200
2 NETMAIL Netmail      MSG\NETMAIL N Y N 100 0
3 NEWS    Board_News   MSG\NEWS    A N N 0   50
4 SYSOP   To_the_sysop MSG\SYSOP   E Y N 200 0
ENDAREATABLE

DESCTABLE
1 Talk about anything
2 Private FidoNet mail
3 News from the sysop, shown at logon
4 Comments for the sysop
ENDDESCTABLE

; number name firstarea filearea access welcome welcomes bulletin bulletins
CONFERENCETABLE
1 Main  1 0 0   WELCOME 1 BULL 2
2 Staff 4 2 200 WELCOME 1 BULL 0
ENDCONFERENCETABLE

CON2TABLE
1 Sysop None HELP
2 Sysop None HELP
ENDCON2TABLE

CON3TABLE
1 Everybody's conference
2 For the board's staff
ENDCON3TABLE

LINKMSGAREA 1 2
LINKMSGAREA 1 3

DIRTABLE
1 1 U FILES\UPLOADS
2 2 D FILES\GENERAL
ENDDIRTABLE

FILEAREATABLE
1 0   Uploads  Files uploaded by callers
2 0   General  General files
ENDFILEAREATABLE

PROTOCOLTABLE
Z Zmodem Y 1.05 Zmodem, batch, resumes broken transfers
Y Ymodem Y 1.15 Ymodem batch
X Xmodem N 1.25 Xmodem, one file at a time
ENDPROTOCOLTABLE

DOORTABLE
1 50 N doors/hello.sh Hello, the sample door
2 50 E doors/hello.sh Hello again, as an exit door
ENDDOORTABLE

COMPTABLE
1 IBM PC or compatible
2 Amiga
3 Atari ST
4 Macintosh
5 Linux or Unix machine
6 Other
ENDCOMPTABLE

TOPICTABLE
1 Board_ideas TOPIC1.TXT 4 1 What should this board carry next?
ENDTOPICTABLE

VOTETABLE
1 Board_colour N VOTE1.TXT Which colour scheme do you like best?
ENDVOTETABLE

OPTIONTABLE
1 1 Blue and white
1 2 Green on black
1 3 Amber
ENDOPTIONTABLE

QUIT
