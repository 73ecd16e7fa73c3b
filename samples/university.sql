-- University: the teaching schema of the bundled sample project.
-- Departments employ professors and offer courses; students belong to a
-- department and enrol in courses; every change of a grade is kept.

PRAGMA foreign_keys = ON;

CREATE TABLE Department (
  DeptId INTEGER PRIMARY KEY,
  DeptName VARCHAR(50) NOT NULL UNIQUE,
  Building VARCHAR(30)
);

CREATE TABLE Professor (
  ProfId INTEGER PRIMARY KEY,
  ProfName VARCHAR(50) NOT NULL,
  City VARCHAR(30),
  DeptId INTEGER NOT NULL REFERENCES Department(DeptId),
  Salary REAL,
  HireDate DATE
);

CREATE TABLE Student (
  StudentId INTEGER PRIMARY KEY,
  StudentName VARCHAR(50) NOT NULL,
  City VARCHAR(30),
  BirthDate DATE,
  DeptId INTEGER,
  FOREIGN KEY (DeptId) REFERENCES Department(DeptId)
);

CREATE TABLE Course (
  CourseId VARCHAR(10) PRIMARY KEY,
  Title VARCHAR(80) NOT NULL,
  Credits INTEGER CHECK (Credits > 0),
  DeptId INTEGER NOT NULL,
  ProfId INTEGER,
  FOREIGN KEY (DeptId) REFERENCES Department(DeptId),
  FOREIGN KEY (ProfId) REFERENCES Professor(ProfId) ON DELETE SET NULL
);

-- One row per student and course: the composite primary key.
CREATE TABLE Enrollment (
  StudentId INTEGER,
  CourseId VARCHAR(10),
  Semester VARCHAR(10) NOT NULL,
  Grade REAL,
  PRIMARY KEY (StudentId, CourseId),
  FOREIGN KEY (StudentId) REFERENCES Student(StudentId) ON DELETE CASCADE,
  FOREIGN KEY (CourseId) REFERENCES Course(CourseId)
);

CREATE TABLE GradeChange (
  ChangeId INTEGER PRIMARY KEY,
  StudentId INTEGER NOT NULL,
  CourseId VARCHAR(10) NOT NULL,
  OldGrade REAL,
  NewGrade REAL,
  ChangedAt DATETIME DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (StudentId, CourseId) REFERENCES Enrollment(StudentId, CourseId)
);

CREATE INDEX StudentCity ON Student(City);

CREATE TRIGGER KeepGradeChanges AFTER UPDATE OF Grade ON Enrollment
WHEN OLD.Grade IS NOT NEW.Grade
BEGIN
  INSERT INTO GradeChange(StudentId, CourseId, OldGrade, NewGrade)
  VALUES (OLD.StudentId, OLD.CourseId, OLD.Grade, NEW.Grade);
END;

CREATE VIEW CourseTeacher AS
  SELECT c.CourseId, c.Title, p.ProfName, d.DeptName
  FROM Course c
  LEFT JOIN Professor p ON p.ProfId = c.ProfId
  JOIN Department d ON d.DeptId = c.DeptId;

INSERT INTO Department VALUES
  (1, 'Computer Science', 'Turing Hall'),
  (2, 'Mathematics', 'Noether Building'),
  (3, 'Physics', 'Curie Laboratory'),
  (4, 'History', 'Braudel House'),
  (5, 'Economics', 'Keynes Tower');

INSERT INTO Professor VALUES
  (1, 'Alice Martin', 'Lyon', 1, 5200, '2009-09-01'),
  (2, 'Bernard Dubois', 'Grenoble', 1, 4800, '2014-01-15'),
  (3, 'Claire Lefevre', 'Lyon', 2, 5100, '2006-09-01'),
  (4, 'David Moreau', 'Paris', 2, 4600, '2017-09-01'),
  (5, 'Emma Laurent', 'Marseille', 3, 5400, '2003-02-01'),
  (6, 'Francois Girard', 'Lyon', 4, 4300, '2019-09-01'),
  (7, 'Helene Roux', 'Paris', 5, 4900, '2012-09-01'),
  (8, 'Igor Petrov', 'Geneva', 3, 4700, '2016-03-01');

INSERT INTO Student VALUES
  (1, 'Lucas Bernard', 'Lyon', '2003-04-12', 1),
  (2, 'Chloe Petit', 'Paris', '2002-11-03', 2),
  (3, 'Hugo Robert', 'Lyon', '2004-01-27', 1),
  (4, 'Lea Richard', 'Grenoble', '2003-07-19', 1),
  (5, 'Nathan Durand', 'Marseille', '2002-02-08', 3),
  (6, 'Manon Simon', 'Lyon', '2004-09-30', 4),
  (7, 'Louis Michel', 'Annecy', '2003-12-14', 5),
  (8, 'Camille Garcia', 'Paris', '2002-06-21', 2),
  (9, 'Jules Fournier', 'Saint-Etienne', '2004-03-05', 3),
  (10, 'Ines Mercier', 'Lyon', '2003-10-10', 1),
  (11, 'Tom Blanc', 'Grenoble', '2004-05-16', 5),
  (12, 'Sarah Faure', 'Valence', '2002-08-29', NULL);

INSERT INTO Course VALUES
  ('CS101', 'Introduction to Programming', 6, 1, 1),
  ('CS201', 'Relational Databases', 6, 1, 2),
  ('CS301', 'Operating Systems', 5, 1, 1),
  ('MA101', 'Linear Algebra', 6, 2, 3),
  ('MA201', 'Probability', 5, 2, 4),
  ('PH101', 'Classical Mechanics', 6, 3, 5),
  ('PH202', 'Quantum Physics', 5, 3, 8),
  ('HI101', 'Medieval Europe', 4, 4, 6),
  ('EC101', 'Microeconomics', 5, 5, 7),
  ('EC210', 'Econometrics', 5, 5, NULL);

INSERT INTO Enrollment VALUES
  (1, 'CS101', '2022-A', 15.5),
  (1, 'CS201', '2023-S', 14.0),
  (1, 'CS301', '2023-A', 12.5),
  (1, 'MA101', '2022-A', 11.0),
  (2, 'MA101', '2022-A', 16.5),
  (2, 'MA201', '2023-S', 17.0),
  (2, 'CS101', '2022-A', 13.0),
  (3, 'CS101', '2022-A', 9.5),
  (3, 'CS201', '2023-S', 11.5),
  (4, 'CS101', '2022-A', 18.0),
  (4, 'CS201', '2023-S', 17.5),
  (4, 'CS301', '2023-A', 16.0),
  (5, 'PH101', '2022-A', 14.5),
  (5, 'PH202', '2023-S', 12.0),
  (5, 'MA101', '2022-A', 13.5),
  (6, 'HI101', '2022-A', 15.0),
  (7, 'EC101', '2022-A', 12.0),
  (7, 'EC210', '2023-S', 10.5),
  (7, 'MA201', '2023-S', 9.0),
  (8, 'MA101', '2022-A', 14.0),
  (8, 'MA201', '2023-S', NULL),
  (9, 'PH101', '2022-A', 8.5),
  (10, 'CS101', '2022-A', 16.0),
  (10, 'CS301', '2023-A', 13.5),
  (11, 'EC101', '2022-A', 11.5);

-- A grade corrected after review, recorded by the trigger.
UPDATE Enrollment SET Grade = 10.0 WHERE StudentId = 3 AND CourseId = 'CS101';

-- Example algebraic queries, one per operation (the same as samples/queries/*.raq).
INSERT INTO zelqa_queries(name, kind, content) VALUES ('agregat', 'ALGEBRA', '// Average grade of each course
CourseAverages<-Agregat(Enrollment,CourseId,avg,Grade:AverageGrade)');
INSERT INTO zelqa_queries(name, kind, content) VALUES ('difference', 'ALGEBRA', '// Students enrolled in no course
NotEnrolled<-Difference(Project(Student,StudentId),Project(Enrollment,StudentId))');
INSERT INTO zelqa_queries(name, kind, content) VALUES ('division', 'ALGEBRA', '// Students who took every course of the Computer Science department
AllCS<-Division(Project(Enrollment,StudentId,CourseId),Project(Restrict(Course,DeptId=1),CourseId))');
INSERT INTO zelqa_queries(name, kind, content) VALUES ('intersect', 'ALGEBRA', '// Cities where both students and professors live
SharedCities<-Intersect(Project(Student,City),Project(Professor,City))');
INSERT INTO zelqa_queries(name, kind, content) VALUES ('join', 'ALGEBRA', '// Students with the department they belong to (natural join on DeptId)
StudentDepartments<-Project(Join(Student,Department),StudentName,DeptName,Building)');
INSERT INTO zelqa_queries(name, kind, content) VALUES ('product', 'ALGEBRA', '// Every pairing of a department name with a semester
Pairs<-Product(Project(Department,DeptName),Project(Enrollment,Semester))');
INSERT INTO zelqa_queries(name, kind, content) VALUES ('project', 'ALGEBRA', '// Title and credits of every course
Courses<-Project(Course,Title,Credits)');
INSERT INTO zelqa_queries(name, kind, content) VALUES ('restrict', 'ALGEBRA', '// Students who live in Lyon
LyonStudents<-Restrict(Student,City=''Lyon'')');
INSERT INTO zelqa_queries(name, kind, content) VALUES ('sjoin', 'ALGEBRA', '// Professors who teach at least one course
Teaching<-SJoin(Professor:P,Course:C,P.ProfId=C.ProfId)');
INSERT INTO zelqa_queries(name, kind, content) VALUES ('union', 'ALGEBRA', '// Every city where a student or a professor lives
Cities<-Union(Project(Student,City),Project(Professor,City))');
INSERT INTO zelqa_queries(name, kind, content) VALUES ('variables', 'ALGEBRA', '// Average grade of each Computer Science student, built step by step
CSDept<-Restrict(Department,DeptName=''Computer Science'')
CSStudents<-Join(Student,CSDept)
Averages<-Agregat(Enrollment,StudentId,avg,Grade:Average)
Result<-Project(Join(CSStudents,Averages),StudentName,Average)');
INSERT INTO zelqa_queries(name, kind, content) VALUES ('xjoin', 'ALGEBRA', '// Every student with their enrollments; students without any keep empty columns
AllEnrollments<-XJoin(Student,Enrollment)');
